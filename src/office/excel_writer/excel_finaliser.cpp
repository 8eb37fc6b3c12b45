/*
 * Writes a small VBScript to disk if it is not there yet and runs it with cscript, so that Excel
 * itself recalculates and saves the workbook; the caller is blocked until the process ends or a
 * wait runs out.
 */
#include "office/excel_writer/excel_finaliser.h"

#include <QFile>
#include <QProcess>

namespace brisvane {
namespace {

constexpr char kScript[] =
    "' Opens a workbook in Excel, which recalculates it, and saves it.\r\n"
    "If WScript.Arguments.Count = 0 Then\r\n"
    "    WScript.Echo \"Please specify the excel file. Usage: brisvane_xlsx_update <xlsx_source_file>\"\r\n"
    "    WScript.Quit\r\n"
    "End If\r\n"
    "Dim excel, workbook\r\n"
    "Set excel = CreateObject(\"Excel.Application\")\r\n"
    "Set workbook = excel.Workbooks.Open(WScript.Arguments(0))\r\n"
    "excel.DisplayAlerts = False\r\n"
    "workbook.Save\r\n"
    "excel.Quit\r\n";

constexpr int kStartTimeout = 30000;
constexpr int kFinishTimeout = 180000;

}  // namespace

Status finaliseWithExcel(const QString& folder, const QString& workbook) {
    const QString script = folder + "/brisvane_xlsx_update.vbs";
    if (!QFile::exists(script)) {
        QFile file(script);
        // The array's size counts the terminating zero, which is not written. The flush brings a
        // late write error out here, before the script is run.
        if (!file.open(QIODevice::WriteOnly) || file.write(kScript) != std::ssize(kScript) - 1 || !file.flush()) {
            return Status::Failed;
        }
    }
    QProcess process;
    process.start("cscript", {"//B", "//NoLogo", script, workbook}, QIODevice::ReadWrite);
    if (!process.waitForStarted(kStartTimeout)) return Status::Failed;
    // Nothing is read from the script, so its output is dropped instead of gathering in memory.
    process.closeReadChannel(QProcess::StandardOutput);
    process.closeReadChannel(QProcess::StandardError);
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(kFinishTimeout);
    return okIf(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0);
}

}  // namespace brisvane
