// Installs the build into a scratch root, as the Debian package does under
// /usr, and checks what a desktop user gets: the programs on the path with
// their manual pages, a menu entry that starts the console, its icon in the
// hicolor theme, its AppStream metadata, and the licence and changelog.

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

// Runs cmake's install step once into a temporary directory and then examines the tree it left, by
// path, by content and by starting some of its programs. The suite set-up stores the directory,
// the outcome and the log in static members, and the per-case set-up asserts the outcome, so a
// failed install is reported with its log and not as a string of missing files. Cases turn a path
// below the prefix into one inside the scratch root, then read it directly or hand it to a tool
// through one process helper with a time limit. They leave the tree as it was, so their order does
// not matter.
const QString kPrefix = QStringLiteral("/usr");

// One row of the expected tree. Two cases use the table, one looking up each row and one comparing
// the complete list, so a newly installed file needs a row here or the second case fails.
struct InstalledFile {
    const char* path; // below the prefix
    // Compared for equality, so a data file with an execute bit fails just as a program without
    // one does.
    bool executable;
};

// Everything an install puts down, and nothing else: a static library or a
// test program in this list would be a packaging fault.
const std::vector<InstalledFile> kInstalledFiles = {
    {"bin/veltrane", true},
    {"bin/veltrane-board", true},
    {"share/man/man1/veltrane.1.gz", false},
    {"share/man/man1/veltrane-board.1.gz", false},
#ifdef VELTRANE_HAS_CLI
    {"bin/veltrane-cli", true},
    {"share/man/man1/veltrane-cli.1.gz", false},
#endif
    {"share/applications/org.veltrane.Veltrane.desktop", false},
    {"share/metainfo/org.veltrane.Veltrane.metainfo.xml", false},
    {"share/icons/hicolor/scalable/apps/veltrane.svg", false},
    {"share/icons/hicolor/64x64/apps/veltrane.png", false},
    {"share/doc/veltrane/copyright", false},
    {"share/doc/veltrane/changelog.gz", false},
};

// Relative like the table's paths; it has to go through installedPath() before it is opened.
const QString kDesktopEntry = QStringLiteral("share/applications/org.veltrane.Veltrane.desktop");
const QString kMetainfo = QStringLiteral("share/metainfo/org.veltrane.Veltrane.metainfo.xml");

// Check finished before relying on exitCode: the code says nothing about a process that was
// stopped at the time limit.
struct ProcessResult {
    bool finished = false;
    int exitCode = -1;
    QString output; // standard output and error together
};

// Blocks until the program ends or 60 seconds pass, and reports the outcome in the result instead
// of failing the test itself. The install passes a changed environment; the other callers run in
// the test's own.
ProcessResult
runProcess(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // Merging puts a tool's complaints into the one string that the assertions print. It also
    // means that a warning from gzip would show up as a difference in the unpacked text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProcessResult result;
    // False when the minute runs out and also when the program could not be started, so this one
    // flag covers both.
    result.finished = process.waitForFinished(60000);
    if (!result.finished)
        process.kill();
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll());
    // A program that never started has written nothing, so the reason given by QProcess takes the
    // place of the empty output and reaches the assertion message.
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
    // Lines count only after the wanted group header has been seen. Another header, such as that
    // of an action, switches collecting off again, so its own Name or Exec cannot overwrite the
    // main ones.
    bool inEntry = false;
    while (!file.atEnd()) {
        // readLine() keeps the line break; trimming removes it, so that the header comparison
        // below sees the bare text.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Splits at the first equals sign, so the value may contain more of them. For
        // "Icon=veltrane" the index is 4: the key is the first 4 characters and the value starts
        // at 5. An index of 0 (empty key) or -1 (no sign) drops the line.
        const auto equals = line.indexOf(u'=');
        if (inEntry && equals > 0)
            keys[line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
    }
    // A file without the group gives an empty map, not nullopt; the lookups by key are what fail
    // then.
    return keys;
}

// An unreadable file and an empty one both give an empty array, so a failure to open shows up in
// the content checks of the callers.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Words separated by single blanks, so that two wrappings of one text compare equal.
QString words(const QString& text) {
    // simplified() also trims both ends and treats a line break like a blank: "a\n  b" becomes "a
    // b".
    return text.simplified();
}

// The state is static because the suite set-up runs before the first case object exists, and its
// results have to outlive each of those objects.
class Install : public ::testing::Test {
protected:
    // One install serves every case; it is the slow part.
    static void SetUpTestSuite() {
        destdir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(destdir->isValid());
        auto environment = QProcessEnvironment::systemEnvironment();
        // cmake puts DESTDIR in front of the full install path, so the files land below the
        // scratch directory while the prefix they are configured with stays /usr.
        environment.insert(QStringLiteral("DESTDIR"), destdir->path());
        const auto result =
            runProcess(QStringLiteral(VELTRANE_CMAKE),
                       {QStringLiteral("--install"), QStringLiteral(VELTRANE_BUILD_DIR),
                        QStringLiteral("--prefix"), kPrefix},
                       environment);
        installLog = result.output;
        // Recorded and not asserted here, so that SetUp() can print the log together with the
        // failure.
        installed = result.finished && result.exitCode == 0;
    }

    // QTemporaryDir deletes its tree when destroyed. Resetting the pointer does that right after
    // the last case instead of during static destruction.
    static void TearDownTestSuite() { destdir.reset(); }

    // A fatal failure in SetUp() keeps the body of the case from running, so no case has to allow
    // for a half-installed tree.
    void SetUp() override {
        ASSERT_TRUE(installed) << "cmake --install failed:\n" << installLog.toStdString();
    }

    // "bin/veltrane" becomes the scratch directory followed by /usr/bin/veltrane. The path is only
    // built, not checked for existence.
    static QString installedPath(const QString& relative) {
        return destdir->path() + kPrefix + u'/' + relative;
    }

    static inline std::unique_ptr<QTemporaryDir> destdir;
    // Starts false, so a set-up that stops early counts as a failed install.
    static inline bool installed = false;
    static inline QString installLog;
};

TEST_F(Install, PutsEachFileInItsPlace) {
    for (const auto& expected : kInstalledFiles) {
        SCOPED_TRACE(expected.path);
        const QFileInfo info(installedPath(QString::fromLatin1(expected.path)));
        // Fatal, since size and permissions mean nothing for a missing file; the checks after it
        // let the loop go on to the next row.
        ASSERT_TRUE(info.isFile());
        EXPECT_GT(info.size(), 0);
        EXPECT_EQ(info.isExecutable(), expected.executable);
        // The installing user owns the file and can read it regardless, so the permission bit for
        // others is tested on its own.
        EXPECT_TRUE(info.permissions() & QFileDevice::ReadOther) << "not readable by every user";
    }
}

TEST_F(Install, PutsNothingElse) {
    std::vector<std::string> expected;
    for (const auto& file : kInstalledFiles)
        expected.push_back((kPrefix + u'/' + QString::fromLatin1(file.path)).toStdString());
    std::vector<std::string> found;
    // Hidden files and system entries such as broken links are left out by default; asking for
    // them lets a stray one be found.
    QDirIterator it(destdir->path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // Cutting off the scratch path leaves names such as /usr/bin/veltrane, the same form as the
    // expected ones.
    while (it.hasNext())
        found.push_back(it.next().mid(destdir->path().size()).toStdString());
    // The iterator promises no order, so both lists are sorted before they are compared.
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

TEST_F(Install, DesktopEntryNamesTheConsoleAndItsIcon) {
    const auto entry = readDesktopEntry(installedPath(kDesktopEntry));
    ASSERT_TRUE(entry.has_value());

    // These keys must match exactly; further keys in the entry are not looked at.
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
    // at() would throw on a missing key, but the loop above has already asserted that Exec and
    // Icon are present.
    const auto icon = entry->at(QStringLiteral("Icon"));
    EXPECT_TRUE(QFileInfo::exists(
        installedPath(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(icon))));
    EXPECT_TRUE(QFileInfo::exists(
        installedPath(QStringLiteral("share/icons/hicolor/64x64/apps/%1.png").arg(icon))));
}

TEST_F(Install, DesktopEntryPassesTheValidator) {
    // An empty result means the tool is not on the path; the case is then skipped, so it does not
    // fail on a machine that merely lacks the tool.
    const auto validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (Debian: desktop-file-utils)";
    const auto result = runProcess(validator, {installedPath(kDesktopEntry)});
    ASSERT_TRUE(result.finished);
    // Errors fail it; hints and warnings about optional keys do not.
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
}

TEST_F(Install, PngIconIsA64PixelSquareWithRoundedCorners) {
    const QImage icon(installedPath(QStringLiteral("share/icons/hicolor/64x64/apps/veltrane.png")));
    // A missing file and one that cannot be decoded both give a null image.
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(64, 64));
    // Without an alpha channel each pixel would read as 255, and the corner checks would fail with
    // a less telling message.
    ASSERT_TRUE(icon.hasAlphaChannel());
    // Transparent outside the rounded square, solid in the middle.
    for (const QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63),
                                QPoint(5, 5), QPoint(58, 58)}) {
        SCOPED_TRACE(testing::Message() << "pixel " << corner.x() << "," << corner.y());
        // The points (5, 5) and (58, 58) lie 5 pixels in from opposite corners, as 63 - 5 = 58.
        // They demand a real curve or margin, not just four cleared corner pixels.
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
    // Expects single blanks, as in "0 0 64 64", where the third and fourth parts are width and
    // height. Commas or doubled blanks change the number of parts and fail the next check.
    const auto viewBox = xml.attributes().value(QLatin1String("viewBox")).toString().split(u' ');
    ASSERT_EQ(viewBox.size(), 4);
    EXPECT_GT(viewBox[2].toDouble(), 0.0);
    // Compared as text, so "64" and "64.0" would count as different.
    EXPECT_EQ(viewBox[2], viewBox[3]) << "icon themes expect a square icon";
    // The whole document must parse, not only its first element.
    while (!xml.atEnd())
        xml.readNext();
    // atEnd() is also true after a parse error, so the loop ends either way and this check tells
    // the two apart.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
}

TEST_F(Install, InstalledSimulatorRunsFromItsPlace) {
    const auto board =
        runProcess(installedPath(QStringLiteral("bin/veltrane-board")), {QStringLiteral("--help")});
    ASSERT_TRUE(board.finished);
    EXPECT_EQ(board.exitCode, 0) << board.output.toStdString();
    // Both channels are merged, so a message printed ahead of the usage text fails this as well.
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
        // Had readelf failed, the absence of a tag in its output would prove nothing.
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
        // The dynamic section can record a search path under the older RPATH tag or the newer
        // RUNPATH one, depending on the linker's settings, so both are looked for.
        EXPECT_FALSE(result.output.contains(QLatin1String("(RPATH)")) ||
                     result.output.contains(QLatin1String("(RUNPATH)")))
            << result.output.toStdString();
    }
}

TEST_F(Install, CompressedFilesAreTheSourcesWithNoNameOrTimeInside) {
    // Pairs a path below the prefix with the full path of the text it was packed from, which lies
    // in the source tree or, for the changelog, in the build tree.
    struct Compressed {
        const char* installed;
        QString source;
    };
    std::vector<Compressed> files = {
        {"share/man/man1/veltrane.1.gz",
         QStringLiteral(VELTRANE_SOURCE_DIR "/docs/man/veltrane.1")},
        {"share/man/man1/veltrane-board.1.gz",
         QStringLiteral(VELTRANE_SOURCE_DIR "/docs/man/veltrane-board.1")},
#ifdef VELTRANE_HAS_CLI
        {"share/man/man1/veltrane-cli.1.gz",
         QStringLiteral(VELTRANE_SOURCE_DIR "/docs/man/veltrane-cli.1")},
#endif
        {"share/doc/veltrane/changelog.gz", QStringLiteral(VELTRANE_BUILD_DIR "/doc/changelog")},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.installed);
        const QString path = installedPath(QString::fromLatin1(file.installed));
        const QByteArray gz = readAll(path);
        // The fixed part of a gzip header is 10 bytes long; this keeps the indexing below inside
        // the array.
        ASSERT_GE(gz.size(), 10);
        // gzip's header: magic, method, flags (bit 3: a file name follows), mtime.
        EXPECT_EQ(gz.left(3), QByteArray("\x1f\x8b\x08", 3));
        EXPECT_EQ(gz[3] & 0x08, 0) << "a file name in the header";
        // Bytes 4 to 7 hold the time, and zero means none is recorded. With no name either, the
        // header does not depend on when or from which file it was packed.
        EXPECT_EQ(gz.mid(4, 4), QByteArray(4, '\0')) << "a time stamp in the header";
        const auto unpacked = runProcess(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
        // On failure the output holds an error message and not the text, so success is settled
        // before the comparison.
        ASSERT_TRUE(unpacked.finished && unpacked.exitCode == 0) << unpacked.output.toStdString();
        EXPECT_EQ(unpacked.output.toStdString(), readAll(file.source).toStdString());
    }
}

TEST_F(Install, ChangelogNamesThisVersionAndTheMaintainer) {
    const auto changelog = runProcess(
        QStringLiteral("gzip"),
        {QStringLiteral("-dc"), installedPath(QStringLiteral("share/doc/veltrane/changelog.gz"))});
    ASSERT_TRUE(changelog.finished && changelog.exitCode == 0) << changelog.output.toStdString();
    // split() returns at least one element even for empty output, so first() is defined.
    const QStringList lines = changelog.output.split(u'\n');
    // The newest entry comes first; a native package's version has no revision.
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("veltrane (" VELTRANE_VERSION ") ")))
        << lines.first().toStdString();
    // A Debian changelog closes each entry with a line that starts with " -- ", so the first such
    // line belongs to the newest entry.
    const auto trailer = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QLatin1String(" -- "));
    });
    ASSERT_NE(trailer, lines.end());
    // The two blanks at the end separate the maintainer from the date, so an entry that merely
    // begins with the same text does not match.
    EXPECT_TRUE(trailer->startsWith(QStringLiteral(" -- " VELTRANE_PACKAGE_MAINTAINER "  ")))
        << trailer->toStdString();
}

TEST_F(Install, CopyrightIsMachineReadableAndCarriesTheLicence) {
    const QString copyright =
        QString::fromUtf8(readAll(installedPath(QStringLiteral("share/doc/veltrane/copyright"))));
    EXPECT_TRUE(copyright.startsWith(QLatin1String(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));
    EXPECT_TRUE(copyright.contains(QLatin1String("\nFiles: *\n")));
    EXPECT_TRUE(copyright.contains(QLatin1String("\nCopyright: 2026 The Veltrane developers\n")));

    // The licence paragraph holds the text of LICENSE, from the grant to the end.
    const QString licence =
        QString::fromUtf8(readAll(QStringLiteral(VELTRANE_SOURCE_DIR "/LICENSE")));
    const auto grant = licence.indexOf(QLatin1String("Permission is hereby granted"));
    ASSERT_GE(grant, 0);
    // The blank after the line break belongs to an indented continuation line, so a License field
    // with no text below it is passed over.
    const auto paragraph = copyright.indexOf(QLatin1String("\nLicense: Expat\n "));
    ASSERT_GE(paragraph, 0);
    // 17 is the length of the marker found above: a line break, the 14 characters of "License:
    // Expat", another line break and a blank. It has to change together with the marker.
    QString body = copyright.mid(paragraph + 17);
    // A line with a lone dot stands for an empty line in this format. words() evens out blanks but
    // would keep the dots, so they go first.
    body.replace(QLatin1String("\n .\n"), QLatin1String("\n\n"));
    // The body runs to the end of the file, so the licence paragraph has to be the last one there.
    EXPECT_EQ(words(body), words(licence.mid(grant)));
}

TEST_F(Install, MetainfoDescribesTheMenuEntry) {
    QFile file(installedPath(kMetainfo));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::map<QString, QString> first; // the first of each, by element name
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (first.count(name))
            continue;
        // A release carries its version in an attribute, the other elements carry text. By default
        // readElementText() raises an error on a child element, so markup inside a summary fails
        // the hasError() check.
        if (name == QLatin1String("release"))
            first[name] = xml.attributes().value(QLatin1String("version")).toString();
        else if (name == QLatin1String("id") || name == QLatin1String("project_license") ||
                 name == QLatin1String("summary") || name == QLatin1String("launchable"))
            first[name] = xml.readElementText();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();

    // operator[] gives an empty string for an element that was not found, so a missing one fails
    // its comparison.
    EXPECT_EQ(first[QStringLiteral("id")], QStringLiteral("org.veltrane.Veltrane"));
    EXPECT_EQ(first[QStringLiteral("project_license")], QStringLiteral("MIT"));
    EXPECT_FALSE(first[QStringLiteral("summary")].isEmpty());
    // The newest release is this version.
    EXPECT_EQ(first[QStringLiteral("release")], QStringLiteral(VELTRANE_VERSION));
    // The desktop finds the entry by the id.
    const QString launchable = first[QStringLiteral("launchable")];
    EXPECT_EQ(launchable, first[QStringLiteral("id")] + QStringLiteral(".desktop"));
    EXPECT_TRUE(
        QFileInfo::exists(installedPath(QStringLiteral("share/applications/") + launchable)));
}

TEST_F(Install, MetainfoPassesTheValidator) {
    const auto validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (validator.isEmpty())
        GTEST_SKIP() << "appstreamcli is not installed (Debian: appstream)";
    // --no-net keeps the outcome independent of the network and of the sites that the metadata
    // links to.
    const auto result =
        runProcess(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                               installedPath(kMetainfo)});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    // Warnings pass its exit code; they fail here. Pedantic notes do not.
    for (const QString& line : result.output.split(u'\n'))
        EXPECT_FALSE(line.startsWith(QLatin1String("E:")) || line.startsWith(QLatin1String("W:")))
            << line.toStdString();
}

} // namespace
