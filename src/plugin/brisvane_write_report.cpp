/*
 * Maps the numbers by which the host asks for actions to the action classes of this plug-in, and
 * answers the version query of Qt 4's loader. An action made here is a prototype: it is built from
 * an empty settings node and without global parameters.
 */
#include "plugin/brisvane_write_report.h"

#include "action/hosted.h"
#include "datasets/dbf/read_xbf_action.h"
#include "datasets/parquet/read_parquet_action.h"
#include "datasets/parquet/write_parquet_action.h"
#include "datasets/stat/read_stat_action.h"
#include "datasets/stat/write_sas_action.h"
#include "datasets/stat/write_sas_xpt_action.h"
#include "jsonxml/reader/read_json_action.h"
#include "jsonxml/reader/read_xml_action.h"
#include "jsonxml/writer/write_json_action.h"
#include "jsonxml/writer/write_xml_action.h"
#include "office/excel_reader/read_excel_action.h"
#include "office/excel_reader/read_excel_old_action.h"
#include "office/excel_reader/read_excel_sheets_action.h"
#include "office/excel_writer/write_excel_action.h"
#include "office/templates/write_doc_action.h"
#include "office/templates/write_doc_table_action.h"
#include "office/templates/write_report_action.h"

namespace {

using namespace brisvane;

// Hosted wraps the concrete class into the ActionItem that the host handles. The constructors of
// the classes listed below therefore run with an empty node and null parameters, and must not
// dereference those parameters unchecked.
template <class Concrete>
std::unique_ptr<ActionItem> prototypeOf() {
    return Hosted<Concrete>::create(XMLNode::emptyNode(), nullptr);
}

}  // namespace

// The indexes are part of the interface: an action keeps its own for ever.
std::unique_ptr<ActionItem> BrisvaneWriteReport::createAction(int index, int /*variant*/) {
    // A new action takes the next free number, 17; renumbering a case would give the host another
    // action under a number it already uses. The variant has no influence.
    switch (index) {
        case 0:
            return prototypeOf<WriteReportAction>();
        case 1:
            return prototypeOf<ReadExcelAction>();
        case 2:
            return prototypeOf<ReadExcelOldAction>();
        case 3:
            return prototypeOf<ReadExcelSheetsAction>();
        case 4:
            return prototypeOf<WriteExcelAction>();
        case 5:
            return prototypeOf<ReadStatAction>();
        case 6:
            return prototypeOf<ReadXMLAction>();
        case 7:
            return prototypeOf<WriteXMLAction>();
        case 8:
            return prototypeOf<ReadJSONAction>();
        case 9:
            return prototypeOf<WriteJSONAction>();
        case 10:
            return prototypeOf<ReadXBFAction>();
        case 11:
            return prototypeOf<ReadParquetAction>();
        case 12:
            return prototypeOf<WriteParquetAction>();
        case 13:
            return prototypeOf<WriteSASAction>();
        case 14:
            return prototypeOf<WriteSASXPTAction>();
        case 15:
            return prototypeOf<WriteDocAction>();
        case 16:
            return prototypeOf<WriteDocTableAction>();
        // Null tells the caller that no action has this index, be it negative or above 16.
        default:
            return nullptr;
    }
}

// What Qt 4's loader asks of a plug-in before it wants the instance. moc supplies the entry points of Qt 6.
extern "C" Q_DECL_EXPORT const char* qt_plugin_query_verification_data() {
    // Lines of key=value. Qt 4's loader compares the version, the debug flag and the build key
    // with its own and refuses a plug-in that does not match, so the text must stay exact.
    return "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=4.8.7\ndebug=false\nbuildkey=Windows msvc release full-config";
}
