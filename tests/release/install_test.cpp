// Installs the build into a scratch root, as the Debian package does under
// /usr, and checks what a desktop user gets: both programs on the path, a
// menu entry that starts the console, and its icon in the hicolor theme.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const QString kPrefix = QStringLiteral("/usr");

struct InstalledFile {
    const char* path; // below the prefix
    bool executable;
};

// Everything an install puts down, and nothing else: a static library or a
// test program in this list would be a packaging fault.
const InstalledFile kInstalledFiles[] = {
    {"bin/veltrane", true},
    {"bin/veltrane-board", true},
    {"bin/veltrane-cli", true},
    {"share/applications/veltrane.desktop", false},
    {"share/icons/hicolor/scalable/apps/veltrane.svg", false},
    {"share/icons/hicolor/64x64/apps/veltrane.png", false},
};

struct ProcessResult {
    bool finished = false;
    int exitCode = -1;
    QString output; // standard output and error together
};

ProcessResult
runProcess(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProcessResult result;
    result.finished = process.waitForFinished(60000);
    if (!result.finished)
        process.kill();
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll());
    if (process.error() == QProcess::FailedToStart)
        result.output = process.errorString();
    return result;
}

// The keys of the [Desktop Entry] group; nullopt when the file cannot be read.
std::optional<std::map<QString, QString>> readDesktopEntry(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    std::map<QString, QString> keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const auto equals = line.indexOf(u'=');
        if (inEntry && equals > 0)
            keys[line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
    }
    return keys;
}

class Install : public ::testing::Test {
protected:
    // One install serves every case; it is the slow part.
    static void SetUpTestSuite() {
        destdir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(destdir->isValid());
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), destdir->path());
        const auto result =
            runProcess(QStringLiteral(VELTRANE_CMAKE),
                       {QStringLiteral("--install"), QStringLiteral(VELTRANE_BUILD_DIR),
                        QStringLiteral("--prefix"), kPrefix},
                       environment);
        installLog = result.output;
        installed = result.finished && result.exitCode == 0;
    }

    static void TearDownTestSuite() { destdir.reset(); }

    void SetUp() override {
        ASSERT_TRUE(installed) << "cmake --install failed:\n" << installLog.toStdString();
    }

    static QString installedPath(const QString& relative) {
        return destdir->path() + kPrefix + u'/' + relative;
    }

    static inline std::unique_ptr<QTemporaryDir> destdir;
    static inline bool installed = false;
    static inline QString installLog;
};

TEST_F(Install, PutsEachFileInItsPlace) {
    for (const auto& expected : kInstalledFiles) {
        SCOPED_TRACE(expected.path);
        const QFileInfo info(installedPath(QString::fromLatin1(expected.path)));
        ASSERT_TRUE(info.isFile());
        EXPECT_GT(info.size(), 0);
        EXPECT_EQ(info.isExecutable(), expected.executable);
        EXPECT_TRUE(info.permissions() & QFileDevice::ReadOther) << "not readable by every user";
    }
}

TEST_F(Install, PutsNothingElse) {
    std::vector<std::string> expected;
    for (const auto& file : kInstalledFiles)
        expected.push_back((kPrefix + u'/' + QString::fromLatin1(file.path)).toStdString());
    std::vector<std::string> found;
    QDirIterator it(destdir->path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.push_back(it.next().mid(destdir->path().size()).toStdString());
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

TEST_F(Install, DesktopEntryNamesTheConsoleAndItsIcon) {
    const auto entry =
        readDesktopEntry(installedPath(QStringLiteral("share/applications/veltrane.desktop")));
    ASSERT_TRUE(entry.has_value());

    const std::pair<const char*, const char*> kExpectedKeys[] = {
        {"Type", "Application"}, {"Name", "Veltrane"},  {"Exec", "veltrane"},
        {"Icon", "veltrane"},    {"Terminal", "false"}, {"Categories", "Development;Electronics;"},
    };
    for (const auto& [key, value] : kExpectedKeys) {
        SCOPED_TRACE(key);
        const auto found = entry->find(QString::fromLatin1(key));
        ASSERT_NE(found, entry->end());
        EXPECT_EQ(found->second.toStdString(), value);
    }

    // A menu finds the program on the path and the icon by name in the theme.
    const auto exec = entry->at(QStringLiteral("Exec")).split(u' ').first();
    EXPECT_TRUE(QFileInfo(installedPath(QStringLiteral("bin/") + exec)).isExecutable());
    const auto icon = entry->at(QStringLiteral("Icon"));
    EXPECT_TRUE(QFileInfo::exists(
        installedPath(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(icon))));
    EXPECT_TRUE(QFileInfo::exists(
        installedPath(QStringLiteral("share/icons/hicolor/64x64/apps/%1.png").arg(icon))));
}

TEST_F(Install, DesktopEntryPassesTheValidator) {
    const auto validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (Debian: desktop-file-utils)";
    const auto result = runProcess(
        validator, {installedPath(QStringLiteral("share/applications/veltrane.desktop"))});
    ASSERT_TRUE(result.finished);
    // Errors fail it; hints and warnings about optional keys do not.
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
}

TEST_F(Install, PngIconIsA64PixelSquareWithRoundedCorners) {
    const QImage icon(installedPath(QStringLiteral("share/icons/hicolor/64x64/apps/veltrane.png")));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(64, 64));
    ASSERT_TRUE(icon.hasAlphaChannel());
    // Transparent outside the rounded square, solid in the middle.
    for (const QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63),
                                QPoint(5, 5), QPoint(58, 58)}) {
        SCOPED_TRACE(testing::Message() << "pixel " << corner.x() << "," << corner.y());
        EXPECT_EQ(icon.pixelColor(corner).alpha(), 0);
    }
    EXPECT_EQ(icon.pixelColor(32, 32).alpha(), 255);
}

TEST_F(Install, SvgIconIsASquareSvgDocument) {
    QFile file(installedPath(QStringLiteral("share/icons/hicolor/scalable/apps/veltrane.svg")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    ASSERT_TRUE(xml.readNextStartElement()) << xml.errorString().toStdString();
    EXPECT_EQ(xml.name(), QLatin1String("svg"));
    EXPECT_EQ(xml.namespaceUri(), QLatin1String("http://www.w3.org/2000/svg"));
    const auto viewBox = xml.attributes().value(QLatin1String("viewBox")).toString().split(u' ');
    ASSERT_EQ(viewBox.size(), 4);
    EXPECT_GT(viewBox[2].toDouble(), 0.0);
    EXPECT_EQ(viewBox[2], viewBox[3]) << "icon themes expect a square icon";
    // The whole document must parse, not only its first element.
    while (!xml.atEnd())
        xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
}

TEST_F(Install, InstalledSimulatorRunsFromItsPlace) {
    const auto board =
        runProcess(installedPath(QStringLiteral("bin/veltrane-board")), {QStringLiteral("--help")});
    ASSERT_TRUE(board.finished);
    EXPECT_EQ(board.exitCode, 0) << board.output.toStdString();
    EXPECT_TRUE(board.output.startsWith(QLatin1String("Usage: veltrane-board")))
        << board.output.toStdString();
}

TEST_F(Install, InstalledCommandLineToolRunsFromItsPlace) {
    const auto cli =
        runProcess(installedPath(QStringLiteral("bin/veltrane-cli")), {QStringLiteral("--help")});
    ASSERT_TRUE(cli.finished);
    EXPECT_EQ(cli.exitCode, 0) << cli.output.toStdString();
    EXPECT_TRUE(cli.output.startsWith(QLatin1String("Usage: veltrane-cli")))
        << cli.output.toStdString();
}

TEST_F(Install, ProgramsSearchNoLibrariesBesideThemselves) {
    // Both link only system libraries; a search path next to /usr/bin would
    // let a stray library there be loaded first.
    const auto readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
    if (readelf.isEmpty())
        GTEST_SKIP() << "readelf is not installed (Debian: binutils)";
    for (const char* program : {"bin/veltrane", "bin/veltrane-board", "bin/veltrane-cli"}) {
        SCOPED_TRACE(program);
        const auto result = runProcess(
            readelf, {QStringLiteral("-d"), installedPath(QString::fromLatin1(program))});
        ASSERT_TRUE(result.finished);
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
        EXPECT_FALSE(result.output.contains(QLatin1String("(RPATH)")) ||
                     result.output.contains(QLatin1String("(RUNPATH)")))
            << result.output.toStdString();
    }
}

} // namespace
