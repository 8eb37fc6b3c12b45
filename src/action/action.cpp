/*
 * Lets actions log messages and, in rising order, mark a warning, mark an error or stop the run.
 * The stopping calls meet in abortRunLogged(), which sets the run state in the global parameters,
 * so those must be present by then.
 */
#include "action/action.h"

#include "core/main_ui.h"

namespace brisvane {

Action::Action(const XMLNode& node, GlobalParameters* parameters, ActionKind kind, int inputPins)
    : ActionItem(node, parameters) {
    actionKind = kind;
    // Any kind but Reader gets the Writer sub-kind.
    actionSubKind = kind == ActionKind::Reader ? ActionSubKind::Reader : ActionSubKind::Writer;
    nbInputPins = inputPins;
}

void Action::inform(const QString& message) { MainUI::addLog(LogLevel::Information, message); }

void Action::warn(const QString& message) {
    warningFlag = true;
    MainUI::addLog(LogLevel::Warning, message);
}

void Action::reportError(const QString& message) {
    errorFlag = true;
    MainUI::addLog(LogLevel::Error, message);
}

void Action::abortRun(const QString& message) {
    abortRunLogged();
    MainUI::addLog(LogLevel::Error, message);
}

void Action::abortRunLogged() {
    globalParameters()->runState = RunState::Stop;
    errorFlag = true;
}

Status Action::fail(const QString& message) {
    abortRun(message);
    return Status::Failed;
}

StepResult Action::stop(const QString& message) {
    abortRun(message);
    // The step ends as finished; the failure shows in errorFlag and the run state.
    return StepResult::Finished;
}

Status Action::requireFileName(const QString& fileName, const char* setting) {
    // The expanded name is tested, since a setting that is filled in may still expand to nothing.
    if (!expandFile(fileName).isEmpty()) return Status::Ok;
    return fail(
        formatMessage("ERROR in the '%1' Action: the setting '%2' gives no file name\n", getTagName(), setting));
}

bool Action::documentIsAtLeast(double version) const {
    // Without global parameters the answer is true for any version.
    return !globalParameters() || globalParameters()->documentVersion >= version;
}

}  // namespace brisvane
