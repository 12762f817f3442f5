#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ForwardTestSupport.h"
#include "forwarding/ForwardText.h"
#include "forwarding/Forwarder.h"
#include "platform/FileError.h"
#include "resources/StringTable.h"

namespace qv::test {
namespace {

const QByteArray kPage = "<a href=\"http://IPHERE\">IPHERE</a>\r\nsecond line\r\n";

class FtpForwardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!ftp.Started()) {
            GTEST_SKIP() << ftp.why.toStdString();
        }
        ASSERT_TRUE(QDir().mkpath(ftp.Path("www/ip")));
        pagePath = local.path() + "/home.htm";
        WritePage(kPage);
        SettingsRecord& s = host.settings;
        s.Method = ForwardMethod::Ftp;
        s.FTPTargetURL = s.StoredTargets.ftp = ftp.Url("/www/ip");
        s.FTPForwardWebPage = pagePath;
        s.FTPReplacementString = "IPHERE";
        s.FTPStartPage = "Demo/Default.asp";
        s.FTPUserID = "user";
        s.FTPPassword = "secret";
        s.OffLineDomain = "offline.example.org";
        host.selectedIp = "10.1.2.3";
    }

    void WritePage(const QByteArray& bytes) {
        QFile f(pagePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    void Upload(const QString& replacement = "10.1.2.3/Demo/Default.asp") {
        ASSERT_EQ(fwd.ParseTargetURL(host.settings.FTPTargetURL, kServiceFtp), 1);
        fwd.UploadFTPPage(replacement);
    }

    ScriptedPrompter prompter;
    RecordingHost host;
    LoopbackFtpServer ftp;
    QTemporaryDir local;
    QString pagePath;
    RecordedForwarder fwd{host, TestOptions()};
};

TEST_F(FtpForwardTest, UploadReplacesTheFirstPlaceholderWithLfLineEnds) {
    RunFromEventLoop(fwd, [&] { fwd.SendBy(ForwardMethod::Ftp); });
    EXPECT_EQ(fwd.m_ftpUploaded, 1);
    EXPECT_EQ(ftp.Bytes("www/ip/home.htm"),
              "<a href=\"http://10.1.2.3/Demo/Default.asp\">IPHERE</a>\nsecond line\n");
    EXPECT_EQ(ftp.Entries("www/ip"), QStringList({"home.htm"}));  // no temporary left behind
    const QString success = FormatString(Text::FtpSentOutput, "10.1.2.3/Demo/Default.asp") + kStamp;
    EXPECT_EQ(
        host.Lines(),
        QStringList({LoadString(Text::CheckingConnection), LoadString(Text::ConnectionOk),
                     LoadString(Text::OpeningInternet), LoadString(Text::Connected), success}));
    EXPECT_EQ(host.LoggedLines(), QStringList({LoadString(Text::Connected), success}));
    EXPECT_EQ(host.NoticeTexts(),
              QStringList({FormatString(Text::FtpSentNotice, "10.1.2.3/Demo/Default.asp")}));
    // The local page is only read.
    QFile f(pagePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kPage);

    // A log-in written into the target URL is the one used.
    host.settings.FTPUserID = "readonly";
    host.settings.FTPTargetURL = QStringLiteral("ftp://user:secret@127.0.0.1:%1/www").arg(ftp.port);
    Upload("10.9.9.9/");
    EXPECT_EQ(host.Lines().last(), FormatString(Text::FtpSentOutput, "10.9.9.9/") + kStamp);
    EXPECT_TRUE(ftp.Exists("www/home.htm"));

    // Missing folders of the target are made on the way.
    host.settings.FTPTargetURL = ftp.Url("/www/new/deeper");
    host.settings.FTPUserID = "user";
    Upload("10.9.9.9/");
    EXPECT_EQ(host.Lines().last(), FormatString(Text::FtpSentOutput, "10.9.9.9/") + kStamp);
    EXPECT_EQ(ftp.Entries("www/new/deeper"), QStringList({"home.htm"}));

    // An IPv6 row ticked beside the IPv4 one fills the second placeholder, where the page has it.
    host.secondIp = "2001:db8::5";
    WritePage("IPHERE REPLACEMENT_STRING6\n");
    RunFromEventLoop(fwd, [&] { fwd.SendBy(ForwardMethod::Ftp); });
    EXPECT_EQ(ftp.Bytes("www/new/deeper/home.htm"),
              "10.1.2.3/Demo/Default.asp [2001:db8::5]/Demo/Default.asp\n");
}

TEST_F(FtpForwardTest, OffLineReuploadsWithTheDomainThenRemovalDeletesThePage) {
    RunFromEventLoop(fwd, [&] { fwd.SendBy(ForwardMethod::Ftp); });
    RunFromEventLoop(fwd, [&] {
        fwd.NotifyOffLine(ForwardMethod::Ftp);
    });  // FTPOffLineDelete is off: upload with OffLineDomain
    EXPECT_EQ(ftp.Bytes("www/ip/home.htm"),
              "<a href=\"http://offline.example.org\">IPHERE</a>\nsecond line\n");
    EXPECT_EQ(fwd.m_ftpUploaded, 0);

    host.settings.FTPOffLineDelete = true;
    RunFromEventLoop(fwd, [&] { fwd.NotifyOffLine(ForwardMethod::Ftp); });
    EXPECT_FALSE(ftp.Exists("www/ip/home.htm"));
    EXPECT_EQ(host.Lines().last(),
              FormatString(Text::PageRemovedOutput, "127.0.0.1/www/ip/home.htm") + kStamp);
    EXPECT_EQ(host.NoticeTexts().last(), FormatString(Text::PageRemovedNotice, "/www/ip/home.htm"));

    // Removing it again: the page is gone already, which is as good as taken down.
    fwd.m_ftpUploaded = 1;
    RunFromEventLoop(fwd, [&] { fwd.NotifyOffLine(ForwardMethod::Ftp); });
    EXPECT_EQ(host.Lines().last(), "(null) - file already removed?" + kStamp);
    EXPECT_TRUE(host.output.back().log);
    EXPECT_EQ(host.NoticeTexts().last(), LoadString(Text::ExchangeFailed));
    EXPECT_EQ(fwd.m_ftpUploaded, 0);
}

TEST_F(FtpForwardTest, ShutdownTakesDownTheOwedPageOnly) {
    RunFromEventLoop(fwd, [&] { fwd.SendBy(ForwardMethod::Ftp); });
    fwd.OffLineAtShutdown();
    EXPECT_EQ(ftp.Bytes("www/ip/home.htm"),
              "<a href=\"http://offline.example.org\">IPHERE</a>\nsecond line\n");

    // With deletion chosen the page goes; nothing is owed afterwards.
    host.settings.FTPOffLineDelete = true;
    RecordedForwarder next(host, TestOptions());
    next.m_ftpUploaded = 1;
    next.OffLineAtShutdown();
    EXPECT_FALSE(ftp.Exists("www/ip/home.htm"));
    EXPECT_EQ(next.m_ftpUploaded, 0);
}

TEST_F(FtpForwardTest, RefusalsByTheServerAreErrorLines) {
    struct Case {
        QString user, password, url;
        const char* code;
        const char* says;
    };
    const Case cases[] = {
        {"user", "wrong", ftp.Url("/www/ip"), "67 ", ""},       // log-in refused
        {"readonly", "secret", ftp.Url("/www/ip"), "25 ", ""},  // write refused
        // a folder that is missing and may not be made
        {"readonly", "secret", ftp.Url("/no/such/dir"), "9 ", "folder '/no/such/dir'"},
    };
    for (const Case& c : cases) {
        host.settings.FTPUserID = c.user;
        host.settings.FTPPassword = c.password;
        host.settings.FTPTargetURL = c.url;
        Upload();
        const QString last = host.Lines().last();
        EXPECT_TRUE(last.startsWith(LoadString(Text::ErrorPrefix) + c.code)) << last.toStdString();
        EXPECT_TRUE(last.contains(c.says)) << last.toStdString();
        EXPECT_TRUE(last.endsWith(kStamp));
        EXPECT_FALSE(last.contains("inet_ntop")) << last.toStdString();
        EXPECT_EQ(host.NoticeTexts().last(), LoadString(Text::ExchangeFailed));
    }
    EXPECT_TRUE(ftp.Entries("www/ip").isEmpty());
}

// Each sample page, uploaded with the settings the help page gives: the placeholder is filled in
// everywhere it stands, and the rest of the page arrives as it is.
TEST_F(FtpForwardTest, SamplePagesUploadWithTheHelpPagesSettings) {
    const QDir samples(QStringLiteral(QV_SAMPLES_DIR));
    const QStringList pages = samples.entryList({"*.html", "*.htm"}, QDir::Files);
    ASSERT_FALSE(pages.isEmpty());
    host.settings.FTPReplacementString = "REPLACEMENT_STRING";
    host.settings.FTPStartPage = "Demo/Default.htm";
    host.selectedIp = "203.0.113.7";
    for (const QString& page : pages) {
        QFile sample(samples.filePath(page));
        ASSERT_TRUE(sample.open(QIODevice::ReadOnly | QIODevice::Text));
        const QByteArray expected =
            sample.readAll().replace("REPLACEMENT_STRING", "203.0.113.7/Demo/Default.htm");
        host.settings.FTPForwardWebPage = sample.fileName();
        RunFromEventLoop(fwd, [&] { fwd.SendBy(ForwardMethod::Ftp); });
        EXPECT_EQ(host.Lines().last(),
                  FormatString(Text::FtpSentOutput, "203.0.113.7/Demo/Default.htm") + kStamp);
        EXPECT_EQ(QString::fromUtf8(ftp.Bytes("www/ip/" + page)), QString::fromUtf8(expected))
            << page.toStdString();
    }
}

TEST_F(FtpForwardTest, WithoutRenameThePageIsWrittenDirectlyAndSaysSo) {
    host.settings.FTPUserID = "norename";
    Upload();
    EXPECT_EQ(ftp.Entries("www/ip"), QStringList({"home.htm"}));
    EXPECT_TRUE(ftp.Bytes("www/ip/home.htm").contains("10.1.2.3/Demo/Default.asp"));
    const QStringList lines = host.Lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].contains("written directly"))
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(),
              FormatString(Text::FtpSentOutput, "10.1.2.3/Demo/Default.asp") + kStamp);
}

TEST_F(FtpForwardTest, AServerThatNeverConnectsBackCostsOnlyTheAcceptTimeOut) {
    ForwarderOptions options = TestOptions();
    options.limits.accept = std::chrono::milliseconds(300);
    RecordedForwarder impatient(host, options);
    host.settings.FTPUserID = "silent";
    ASSERT_EQ(impatient.ParseTargetURL(host.settings.FTPTargetURL, kServiceFtp), 1);
    impatient.UploadFTPPage("10.1.2.3/");
    const QString last = host.Lines().last();
    EXPECT_TRUE(last.startsWith(LoadString(Text::ErrorPrefix) + "12 ")) << last.toStdString();
    EXPECT_EQ(host.NoticeTexts().last(), LoadString(Text::ExchangeFailed));

    // However long the accept time-out, the transfer ends within its total time.
    options.limits.accept = std::chrono::milliseconds(60000);
    options.limits.total = std::chrono::milliseconds(500);
    RecordedForwarder bounded(host, options);
    ASSERT_EQ(bounded.ParseTargetURL(host.settings.FTPTargetURL, kServiceFtp), 1);
    bounded.UploadFTPPage("10.1.2.3/");
    EXPECT_TRUE(host.Lines().last().startsWith(LoadString(Text::ErrorPrefix) + "28 "))
        << host.Lines().last().toStdString();
}

TEST_F(FtpForwardTest, PageProblemsSendNothing) {
    const QString problem = LoadString(Text::PageProblem);
    struct Case {
        std::function<void()> set;
        QStringList notices;
    };
    const Case cases[] = {
        {[&] { host.settings.FTPForwardWebPage = local.path() + "/missing.htm"; },
         {FileErrorText(Text::PageFileProblem, kFileNotFound), problem}},
        {[&] { host.settings.FTPForwardWebPage = local.path(); },
         {FileErrorText(Text::PageFileProblem, kFileAccessDenied), problem}},
        {[&] {
             host.settings.FTPForwardWebPage = pagePath;
             host.settings.FTPReplacementString = "iphere";  // case must match
         },
         {problem}},
        {[&] { host.settings.FTPReplacementString.clear(); }, {problem}},
    };
    for (const Case& c : cases) {
        host.notices.clear();
        c.set();
        Upload();
        EXPECT_EQ(host.NoticeTexts(), c.notices);
        EXPECT_EQ(host.Lines().last(), problem);
        EXPECT_TRUE(host.output.back().log);
        EXPECT_EQ(host.notices.back().icon, IPrompter::Warning);
    }
    EXPECT_TRUE(ftp.Entries("www/ip").isEmpty());
}

TEST_F(FtpForwardTest, BytesAfterANulByteAreKept) {
    WritePage(QByteArray("a\0b IPHERE c", 12));
    Upload("10.1.2.3/");
    EXPECT_EQ(ftp.Bytes("www/ip/home.htm"), QByteArray("a\0b 10.1.2.3/ c", 15));
}

TEST_F(FtpForwardTest, OverTlsOnlyATrustedServerGetsThePasswordAndThePage) {
    const QByteArray uploaded =
        "<a href=\"http://10.1.2.3/Demo/Default.asp\">IPHERE</a>\nsecond line\n";
    const QString success = FormatString(Text::FtpSentOutput, "10.1.2.3/Demo/Default.asp") + kStamp;
    SettingsRecord& s = host.settings;

    // A server that does not speak TLS never sees the password when encryption is required.
    s.FTPRequireEncryption = true;
    Upload();
    EXPECT_TRUE(host.Lines().last().startsWith(LoadString(Text::ErrorPrefix) + "64 "))
        << host.Lines().last().toStdString();
    EXPECT_TRUE(ftp.Commands().contains("AUTH"));
    EXPECT_FALSE(ftp.Commands().contains("USER"));
    EXPECT_FALSE(ftp.Commands().contains("PASS"));
    EXPECT_TRUE(ftp.Entries("www/ip").isEmpty());

    QTemporaryDir certs;
    const TestCertificate good(certs.path());
    const TestCertificate wrongName(certs.path(), "DNS:elsewhere.example");
    const TestCertificate expired(certs.path(), "IP:127.0.0.1", -1);
    ASSERT_TRUE(good.Made() && wrongName.Made() && expired.Made());
    QFile bundle(certs.path() + "/trusted.pem");  // all three are trusted
    ASSERT_TRUE(bundle.open(QIODevice::WriteOnly));
    for (const TestCertificate* c : {&good, &wrongName, &expired}) {
        QFile f(QString::fromStdString(c->cert));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bundle.write(f.readAll());
    }
    bundle.close();
    ForwarderOptions options = TestOptions();
    options.limits.caFile = bundle.fileName();
    RecordedForwarder trusting(host, options);
    auto tlsServer = [](const TestCertificate& c, bool implicit) {
        QStringList args = {"--tls", QString::fromStdString(c.cert), QString::fromStdString(c.key)};
        if (implicit) {
            args << "--implicit";
        }
        return std::make_unique<LoopbackFtpServer>(args);
    };
    auto upload = [&](Forwarder& fwd, LoopbackFtpServer& server, const char* scheme) {
        QDir().mkpath(server.Path("www"));
        s.FTPTargetURL = QStringLiteral("%1://127.0.0.1:%2/www").arg(scheme).arg(server.port);
        ASSERT_EQ(fwd.ParseTargetURL(s.FTPTargetURL, kServiceFtp), 1);
        fwd.UploadFTPPage("10.1.2.3/Demo/Default.asp");
    };

    // Explicit TLS: AUTH TLS before the log-in, the data connection protected.
    const auto explicitTls = tlsServer(good, false);
    ASSERT_TRUE(explicitTls->Started()) << explicitTls->why.toStdString();
    upload(trusting, *explicitTls, "ftp");
    EXPECT_EQ(host.Lines().last(), success);
    EXPECT_EQ(explicitTls->Bytes("www/home.htm"), uploaded);
    const QStringList commands = explicitTls->Commands();
    EXPECT_EQ(commands.mid(0, 2), QStringList({"AUTH", "USER"}));
    EXPECT_TRUE(commands.contains("PROT"));

    // Implicit TLS from the scheme alone.
    s.FTPRequireEncryption = false;
    const auto implicitTls = tlsServer(good, true);
    ASSERT_TRUE(implicitTls->Started()) << implicitTls->why.toStdString();
    upload(trusting, *implicitTls, "ftps");
    EXPECT_EQ(host.Lines().last(), success);
    EXPECT_EQ(implicitTls->Bytes("www/home.htm"), uploaded);
    EXPECT_EQ(implicitTls->Commands().value(0), "USER");

    // An unknown, a wrong-name or an expired certificate: refused before the log-in.
    QFile::remove(implicitTls->Path("www/home.htm"));
    const auto wrong = tlsServer(wrongName, true);
    const auto old = tlsServer(expired, true);
    ASSERT_TRUE(wrong->Started() && old->Started());
    const std::pair<Forwarder*, LoopbackFtpServer*> refused[] = {
        {&fwd, implicitTls.get()}, {&trusting, wrong.get()}, {&trusting, old.get()}};
    for (const auto& [forwarder, server] : refused) {
        const int commandsBefore = static_cast<int>(server->Commands().size());
        upload(*forwarder, *server, "ftps");
        const QString line = host.Lines().last();
        EXPECT_TRUE(line.startsWith(LoadString(Text::ErrorPrefix) + "60 ")) << line.toStdString();
        EXPECT_TRUE(server->Entries("www").isEmpty());
        EXPECT_EQ(server->Commands().size(), commandsBefore);  // not even USER
    }
}

}  // namespace
}  // namespace qv::test
