// The real-time download: monitor file copy from the share and the scan information file.

#include "DriverFixture.h"

#include "ScanController.h"

#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#endif

namespace {

// Fixture for the real-time download. It sets monitor names and inclination directly on the
// controller, so the download runs without a scan.
class HalvekRealTimeDownloadTest : public DriverTest
{
protected:
    // The remote name is the source share/remote.mon.rxp, and the local name gives the copy in
    // workDir.
    TestWindow* prepare(const QString& remote, const QString& local, float roll, float pitch)
    {
        TestWindow* w = makeWindow();
        w->config->setProjectName("Dam");
        w->controller->remoteMonitorName = remote;
        w->controller->localMonitorName = local;
        w->controller->roll = roll;
        w->controller->pitch = pitch;
        mark();
        return w;
    }
    QString destination(const QString& local) const { return workDir + "/" + local + ".mon.rxp"; }
    QByteArray info() const { return readAll(workDir + "/rt_info.txt"); }
    QStringList workFiles() const
    {
        // Folders are listed as well as files, so a folder created in workDir also makes the list
        // non-empty.
        return QDir(workDir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

TEST_F(HalvekRealTimeDownloadTest, CopiesTheMonitorFileAndWritesTheInformationFile)
{
    writeFile("share/SCAN_110728_101010.mon.rxp", "monitor bytes");
    TestWindow* w = prepare("SCAN_110728_101010", "110728_101010", 0.25f, -1.5f);
    w->downloadRealTimeData();

    const QString dest = destination("110728_101010");
    // A good download logs exactly two lines: the destination being written, then success.
    EXPECT_EQ(newLogLines(),
        QStringList({ "Downloading monitor file to " + dest + "...", "Scan download successful." }));
    EXPECT_EQ(readAll(dest), QByteArray("monitor bytes"));
    EXPECT_EQ(info(),
        "#VZ_PROJ\r\nDam\r\n\r\n#VZ_PATH\r\n" + dest.toLocal8Bit() + "\r\n\r\n#VZ_INCL\r\n0.25\r\n-1.5\r\n");

    // A second session with the same name: the copy fails, the old file stays, the information
    // file is written again (replaced, not appended to).
    writeFile("share/SCAN_110728_101010.mon.rxp", "newer bytes");
    // The same local name a second time: the copy refuses to overwrite and the first bytes stay.
    // The information file is rewritten with Dam2; its 9 line ends, as many as the first file had,
    // show it was replaced rather than appended to.
    w->config->setProjectName("Dam2");
    mark();
    w->downloadRealTimeData();
    EXPECT_EQ(newLogLines(),
        QStringList({ "Downloading monitor file to " + dest + "...",
            "Error: Scan download failed. File already exists?" }));
    EXPECT_EQ(readAll(dest), QByteArray("monitor bytes"));
    EXPECT_TRUE(info().startsWith("#VZ_PROJ\r\nDam2\r\n\r\n#VZ_PATH\r\n" + dest.toLocal8Bit() + "\r\n"));
    EXPECT_EQ(info().count('\n'), 9);
}

TEST_F(HalvekRealTimeDownloadTest, NumberForms)
{
    struct Case
    {
        float roll, pitch;
        const char* text;
    };
    // Values are written with six significant digits, switching to exponent form when a number is
    // very small or large: 123456789 becomes 1.23457e+08, and 0.0000152 becomes 1.52e-05.
    const Case cases[] = {
        { 0.5f, -0.0123f, "0.5\r\n-0.0123\r\n" },
        { 50000.0f, 50000.0f, "50000\r\n50000\r\n" },
        { 0.0000152f, 0.0f, "1.52e-05\r\n0\r\n" },
        { 123456789.0f, -1.0f, "1.23457e+08\r\n-1\r\n" },
    };
    for (const Case& c : cases) {
        TestWindow* w = prepare("SCAN_110728_101010", "110728_101010", c.roll, c.pitch);
        w->downloadRealTimeData();
        EXPECT_TRUE(info().endsWith(QByteArray("#VZ_INCL\r\n") + c.text))
            << c.text << " got " << info().toStdString();
        window.reset();
    }
}

TEST_F(HalvekRealTimeDownloadTest, MissingSourceStillWritesTheInformationFile)
{
    TestWindow* w = prepare("SCAN_000000_000000", "000000_000000", 1, 2);
    w->downloadRealTimeData();
    // The error names the full source path followed by the system's reason. The information file
    // is still written, with the destination path that was never created.
    EXPECT_EQ(newLogLines().last(),
        "Error: Scan download failed. Cannot read " + path("share/SCAN_000000_000000.mon.rxp")
            + ": No such file or directory");
    EXPECT_FALSE(QFile::exists(destination("000000_000000")));
    EXPECT_TRUE(info().contains(destination("000000_000000").toLocal8Bit()));

    // Without a share there is nothing to read from.
    setShareRoot(QString());
    mark();
    w->downloadRealTimeData();
    EXPECT_EQ(newLogLines().last(),
        QStringLiteral("Error: Scan download failed. The instrument's file share is not set: give its folder "
                       "as shareRoot in the [instrument] section of the settings."));
    EXPECT_TRUE(info().contains(destination("000000_000000").toLocal8Bit()));
}

#ifdef Q_OS_LINUX
TEST_F(HalvekRealTimeDownloadTest, FailedWriteSaysWhyAndLeavesNoPartFile)
{
    // A disk that fills after 8 KiB: files of this process may not grow beyond that, and the signal
    // that would end the process instead is ignored, so the write fails with EFBIG.
    struct FileSizeLimit
    {
        FileSizeLimit()
        {
            // Only the soft limit is lowered to 8192 bytes; the hard limit is kept, so the
            // destructor can raise the soft limit again.
            getrlimit(RLIMIT_FSIZE, &saved);
            const rlimit small { 8192, saved.rlim_max };
            EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the
            // test process.
            savedHandler = signal(SIGXFSZ, SIG_IGN);
        }
        // The destructor restores the limit and the handler at the end of the scope. This gives
        // the download at the end of the test its room back.
        ~FileSizeLimit()
        {
            setrlimit(RLIMIT_FSIZE, &saved);
            signal(SIGXFSZ, savedHandler);
        }
        rlimit saved {};
        void (*savedHandler)(int) = nullptr;
    };
    // At 200 KiB the file is far beyond the 8 KiB limit, so the copy must fail partway through.
    writeFile("share/SCAN_110728_101010.mon.rxp", QByteArray(200 * 1024, 'm'));
    TestWindow* w = prepare("SCAN_110728_101010", "110728_101010", 0.25f, -1.5f);
    {
        FileSizeLimit limit;
        w->downloadRealTimeData();
    }
    const QString dest = destination("110728_101010");
    EXPECT_EQ(newLogLines(),
        QStringList({ "Downloading monitor file to " + dest + "...",
            "Error: Scan download failed. Cannot write " + dest + ": "
                + QString::fromLocal8Bit(strerror(EFBIG)) }));
    // No partial copy may remain at the destination. The small information file still fits under
    // the limit.
    EXPECT_FALSE(QFile::exists(dest));
    EXPECT_TRUE(info().endsWith("#VZ_INCL\r\n0.25\r\n-1.5\r\n"));

    // With room again the next attempt copies the whole file.
    mark();
    w->downloadRealTimeData();
    EXPECT_EQ(newLogLines().last(), QStringLiteral("Scan download successful."));
    EXPECT_EQ(readAll(dest), QByteArray(200 * 1024, 'm'));
}
#endif

TEST_F(HalvekRealTimeDownloadTest, InformationFileThatCannotBeOpened)
{
    // A folder named rt_info.txt cannot be opened as a file for writing.
    ASSERT_TRUE(QDir(workDir).mkdir("rt_info.txt"));
    TestWindow* w = prepare("SCAN_000000_000000", "000000_000000", 1, 2);
    w->downloadRealTimeData();
    EXPECT_EQ(newLogLines().last(), QStringLiteral("Error: Output file failed to open."));
}

#ifdef Q_OS_LINUX
TEST_F(HalvekRealTimeDownloadTest, ShortWriteIsReported)
{
    // A full disk: the information file is a link to the device that is always full.
    ASSERT_TRUE(QFile::link("/dev/full", workDir + "/rt_info.txt"));
    TestWindow* w = prepare("SCAN_000000_000000", "000000_000000", 1, 2);
    w->downloadRealTimeData();
    EXPECT_EQ(newLogLines().last(),
        QStringLiteral("Error: The scan information file could not be written completely."));
}
#endif

TEST_F(HalvekRealTimeDownloadTest, UnsafeMonitorNamesAreRefused)
{
    // Files the refused names would reach if they were used.
    writeFile("secret.mon.rxp", "outside the share");
    writeFile("share/sub/ok_name.mon.rxp", "inside the share");
    struct Case
    {
        const char* remote;
        const char* local;
    };
    // The refused forms include parent steps, an absolute path, backslashes, an empty or ".."
    // local name, a colon, an asterisk and a tab.
    const Case cases[] = {
        { "../secret", "../secret" },
        { "../secret", "safe_name" },
        { "sub/../../secret", "secret" },
        { "/abs/name", "name" },
        { "a\\b", "a\\b" },
        { "sub/ok_name", "" },
        { "sub/ok_name", ".." },
        { "sub/ok_name", "x:y" },
        { "sub/ok_name", "a*b" },
        { "sub/ok_name", "tab\there" },
    };
    for (const Case& c : cases) {
        TestWindow* w = prepare(c.remote, c.local, 1, 2);
        w->downloadRealTimeData();
        const QStringList lines = newLogLines();
        ASSERT_EQ(lines.size(), 1) << c.remote << " / " << c.local << ": " << joined(lines);
        EXPECT_TRUE(lines.at(0).startsWith("Error: Monitor file name")) << lines.at(0).toStdString();
        // A refused name must leave one error line and nothing in workDir: neither the copy nor
        // the information file.
        EXPECT_TRUE(workFiles().isEmpty()) << c.remote << " / " << c.local << ": " << joined(workFiles());
        window.reset();
    }
    // A remote name in a sub-folder of the share is fine, and so are two dots inside a name.
    writeFile("share/sub/a..b.mon.rxp", "dots inside");
    // A remote sub-folder of the share and two dots inside a name are both accepted.
    for (const char* name : { "ok_name", "a..b" }) {
        TestWindow* w = prepare(QStringLiteral("sub/") + name, name, 1, 2);
        w->downloadRealTimeData();
        EXPECT_EQ(newLogLines().value(1), QStringLiteral("Scan download successful.")) << name;
        window.reset();
    }
    EXPECT_EQ(readAll(destination("ok_name")), QByteArray("inside the share"));
    EXPECT_EQ(readAll(destination("a..b")), QByteArray("dots inside"));
}

TEST_F(HalvekRealTimeDownloadTest, OnlyAfterASuccessfulRealTimeSession)
{
    writeFile("share/SCAN_110728_101010.mon.rxp", "monitor bytes");
    TestWindow* w = prepare("SCAN_110728_101010", "110728_101010", 0.25f, -1.5f);
    w->config->setIsRealTime(true);
    // The download runs only for a successful session with real-time mode on. The first two calls
    // must leave workDir empty.
    w->on_SessionFinished(false);
    EXPECT_TRUE(workFiles().isEmpty());
    w->config->setIsRealTime(false);
    w->on_SessionFinished(true);
    EXPECT_TRUE(workFiles().isEmpty());
    w->config->setIsRealTime(true);
    w->on_SessionFinished(true);
    EXPECT_EQ(workFiles(), QStringList({ "110728_101010.mon.rxp", "rt_info.txt" }));
    EXPECT_TRUE(w->pushb_Start->isEnabled());
    EXPECT_TRUE(w->pushb_OpenLog->isDefault());
}

} // namespace
