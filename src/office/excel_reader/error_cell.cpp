/*
 * Turns the setting into a ready cell; the texts are function statics, made on the first call and
 * shared by later ones.
 */
#include "office/excel_reader/error_cell.h"

#include "common/cells.h"

namespace brisvane {

Cell errorCellFor(ErrorCellChoice choice) {
    static const OwnedTextCell nan(u"nan");
    static const OwnedTextCell zero(u"0");
    static const OwnedTextCell notAvailable(u"#N/A");
    switch (choice) {
        case ErrorCellChoice::Nan:
            return nan.cell();
        case ErrorCellChoice::Empty:
            return kEmptyTextCell;
        case ErrorCellChoice::Zero:
            return zero.cell();
        case ErrorCellChoice::NotAvailable:
            return notAvailable.cell();
        // Leaves the switch, so that a value without a name gets the same answer.
        case ErrorCellChoice::Missing:
            break;
    }
    return kMissingTextCell;
}

}  // namespace brisvane
