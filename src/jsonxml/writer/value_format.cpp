#include "jsonxml/writer/value_format.h"

namespace brisvane {

Status ValueFormat::writePreformatted(const ItemColumn& column, Cell cell) {
    switch (column.type) {
        case MetaType::Key: {
            const std::uint32_t key = keyIn(cell);
            return isMissingKey(key) ? Status::Ok : put(numbers_.key(key));
        }
        case MetaType::Double: {
            const double value = doubleIn(cell);
            switch (kindOf(value)) {
                case DoubleKind::Missing:
                    return Status::Ok;
                case DoubleKind::NotFinite:
                    return put(notFiniteWord(value));
                case DoubleKind::Finite:
                    return put(numbers_.finite(value));
            }
            return Status::Ok;
        }
        default:
            return put(PackedUtf16String(cell).units());
    }
}

}  // namespace brisvane
