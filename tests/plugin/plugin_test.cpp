/*
 * Loads the built plug-in library through Qt and checks it from outside: the names it answers to,
 * its exported entry points, its table of actions, and what the host does with and without it. The
 * first three tests work in this process on the instance that Qt made. The last one copies the
 * host into the scratch folder and starts it there as a child process, so that it looks for its
 * modules among the copies.
 */
#include <QCoreApplication>
#include <QLibrary>
#include <QPluginLoader>

#include "core/plugin_interface.h"
#include "support/scratch_test.h"
#include "support/shell.h"

namespace brisvane {
namespace {

// The members are initialized in the order of their declaration, each from the one before, so they
// must not be reordered. If loading fails, `object` is null and the cast gives null too, so
// checking `plugin` covers both.
class Plugin : public ScratchTest {
protected:
    const QString path = QCoreApplication::applicationDirPath() + "/BrisvaneWriteReport.so";
    // The loader is a temporary, but its destructor does not unload the library, so the instance
    // outlives it.
    QObject* const object = QPluginLoader(path).instance();
    BrisvanePluginInterface* const plugin = qobject_cast<BrisvanePluginInterface*>(object);
};

TEST_F(Plugin, AnswersToItsNames) {
    ASSERT_TRUE(plugin);
    // The interface may lie at another address than the QObject in the same instance, so the
    // interface names are compared with `plugin` and the class name with `object`.
    EXPECT_EQ(object->qt_metacast("BrisvanePluginInterface"), plugin);
    EXPECT_EQ(object->qt_metacast("BrisvanePluginInterface/1.0"), plugin);
    EXPECT_EQ(object->qt_metacast("BrisvaneWriteReport"), object);
    EXPECT_EQ(object->qt_metacast(nullptr), nullptr);
    EXPECT_EQ(plugin->pluginVersion(), 3.03);
}

TEST_F(Plugin, ExportsItsEntryPoints) {
    QLibrary library(path);
    const auto instance = reinterpret_cast<QObject* (*)()>(library.resolve("qt_plugin_instance"));
    const auto verification = reinterpret_cast<const char* (*)()>(library.resolve("qt_plugin_query_verification_data"));
    ASSERT_TRUE(instance && verification);
    // Calling the entry point directly must give the object that the loader got, not a second one.
    EXPECT_EQ(instance(), object);
    EXPECT_THAT(verification(), testing::StartsWith("pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=4.8.7\n"));
}

TEST_F(Plugin, EachActionHasItsIndex) {
    const std::tuple<int, std::string, ActionKind> actions[] = {
        {0, "writeReport", ActionKind::Writer},    {1, "readExcel", ActionKind::Reader},
        {2, "readExcelOld", ActionKind::Reader},   {3, "readExcelSheets", ActionKind::Reader},
        {4, "writeExcel", ActionKind::Writer},     {5, "readStat", ActionKind::Reader},
        {6, "readXML", ActionKind::Reader},        {7, "writeXML", ActionKind::Writer},
        {8, "readJSON", ActionKind::Reader},       {9, "writeJSON", ActionKind::Writer},
        {10, "ReadXBF", ActionKind::Reader},       {11, "readParquet", ActionKind::Reader},
        {12, "writeParquet", ActionKind::Writer},  {13, "writeSAS", ActionKind::Writer},
        {14, "writeSASXPT", ActionKind::Writer},   {15, "writeDoc", ActionKind::Writer},
        {16, "writeDocTable", ActionKind::Writer},
    };
    for (const auto& [index, tag, kind] : actions) {
        const auto action = plugin->createAction(index, 0);
        // An ASSERT, because the checks below dereference the action.
        ASSERT_TRUE(action) << tag;
        EXPECT_EQ(action->getTagName(), tag);
        EXPECT_EQ(action->actionKind, kind) << tag;
        EXPECT_EQ(action->actionSubKind, kind == ActionKind::Reader ? ActionSubKind::Reader : ActionSubKind::Writer);
    }
    // The nearest indexes outside the table, which runs from 0 to 16.
    EXPECT_FALSE(plugin->createAction(-1, 0));
    EXPECT_FALSE(plugin->createAction(17, 0));
}

TEST_F(Plugin, ModulesAreLoadedFromTheProgramsFolderWhenNeeded) {
    // The quotes end before the slash, so bash still expands the braces added below: '/dir'/{a,b}
    // becomes two paths.
    const std::string copy = "cp '" + QCoreApplication::applicationDirPath().toStdString() + "'/";
    const std::string flow = "<flow><ReadXBF fileName='hdfs:/t.dbf'/></flow>";
    outputOf(copy + "{brisvane-run,libBrisvaneConsoleCore.so} .");
    // Started as "./", because runShell puts the folder of the built programs first on the path.
    EXPECT_THAT(runShell("./brisvane-run -", flow).err, HasSubstr("cannot load the plug-in"));
    outputOf(copy + "BrisvaneWriteReport.so .");
    // The plug-in is found now, so the error moves on to the next module, which has not been
    // copied.
    EXPECT_EQ(runShell("./brisvane-run -", flow).err,
              "Error loading 'KemoHDFS.dll'.\nERROR: cannot open DBF file 'hdfs:/t.dbf'\n");
}

}  // namespace
}  // namespace brisvane
