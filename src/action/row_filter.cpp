/*
 * Tests one cell's text against the filter's value, exactly, so case and blanks count.
 */
#include "action/row_filter.h"

namespace brisvane {

bool RowFilter::matches(const OneRow& row) const {
    OneRow::NumberText scratch;
    return row.col(column_, scratch).value_or(u"") == value_;
}

}  // namespace brisvane
