#include <QCoreApplication>
#include <QLibrary>
#include <QPluginLoader>

#include "core/plugin_interface.h"
#include "support/scratch_test.h"
#include "support/shell.h"

namespace brisvane {
namespace {

class Plugin : public ScratchTest {
protected:
    const QString path = QCoreApplication::applicationDirPath() + "/BrisvaneWriteReport.so";
    QObject* const object = QPluginLoader(path).instance();
    BrisvanePluginInterface* const plugin = qobject_cast<BrisvanePluginInterface*>(object);
};

TEST_F(Plugin, AnswersToItsNames) {
    ASSERT_TRUE(plugin);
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
    EXPECT_EQ(instance(), object);
    EXPECT_THAT(verification(), testing::StartsWith("pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=4.8.7\n"));
}

TEST_F(Plugin, ModulesAreLoadedFromTheProgramsFolderWhenNeeded) {
    const std::string copy = "cp '" + QCoreApplication::applicationDirPath().toStdString() + "'/";
    const std::string flow = "<flow><ReadXBF fileName='hdfs:/t.dbf'/></flow>";
    outputOf(copy + "{brisvane-run,libBrisvaneConsoleCore.so} .");
    EXPECT_THAT(runShell("./brisvane-run -", flow).err, HasSubstr("cannot load the plug-in"));
    outputOf(copy + "BrisvaneWriteReport.so .");
    EXPECT_EQ(runShell("./brisvane-run -", flow).err,
              "Error loading 'KemoHDFS.dll'.\nERROR: cannot open DBF file 'hdfs:/t.dbf'\n");
}

TEST_F(Plugin, AnInstalledTreeRunsWhereverItIsMoved) {
    outputOf("'" BRISVANE_CMAKE "' --install '" BRISVANE_BUILD_DIR
             "' --prefix installed >/dev/null; mv installed moved");
    EXPECT_EQ(
        outputOf("ldd moved/bin/BrisvaneWriteReport.so | grep -c \"$(pwd -P)/moved/bin/libBrisvaneConsoleCore.so\""),
        "1\n");
    // Without the build's folder on the path, only the moved tree can serve.
    const std::string run = "env -u LD_LIBRARY_PATH PATH=/usr/bin:/bin moved/bin/brisvane-run ";
    const std::string table = outputOf(run + "'" BRISVANE_EXAMPLES "/read-dbf.xml'");
    EXPECT_THAT(table, testing::StartsWith("CITY:U\tFOUNDED:U\t"));
    writeFile("cluster/b.dbf", readFile(BRISVANE_EXAMPLES "/data/branches.dbf"));
    EXPECT_EQ(
        outputOf(run + "-", "<flow><ReadXBF idx='1' fileName='hdfs:/b.dbf'/><printTable idx='2' from='1'/></flow>"),
        table);
    // Each of the three packed copies, one of them through the RAR module.
    EXPECT_EQ(outputOf(run + "'" BRISVANE_EXAMPLES "/read-packed-dbf.xml' | grep -c Antwerpen"), "3\n");
}

}  // namespace
}  // namespace brisvane
