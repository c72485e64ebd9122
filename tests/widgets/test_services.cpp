// The maintainers' services: the settings log page and its writing, and the
// debug window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "DebugFormUnit.h"
#include "MakeUpdateFormUnit.h"
#include "Dialogs.h"
#include "SettingsLog.h"
#include "UpdateCheck.h"
#include "UpdateFile.h"
#include "WindowFixture.h"

namespace {

// Compares page with the golden file; KV_WRITE_GOLDEN=1 writes it instead,
// for review in the change that alters the page.
void ExpectGolden(const QString &page, const char *name)
{
    QFile f(QStringLiteral(KV_GOLDEN_DIR "/") + QString::fromLatin1(name));
    if (qEnvironmentVariableIsSet("KV_WRITE_GOLDEN")) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(page.toUtf8());
        return;
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    EXPECT_EQ(page, QString::fromUtf8(f.readAll()));
}

// A small model: fixed clock texts, some switches on.
void SmallModel(KVUIOperationClass &m)
{
    m.WriteDefaults();
    for (int c = 0; c < kMaxCategories; ++c)
        m.ClearCategory(c);
    m.timeText = "9:05:00 AM";
    m.dayText = "Thursday";
    m.dateText = "10 December 2026";
    m.settings.autoMode = true;
    m.settings.alwaysOnTop = false;
    m.settings.mouseOverSectionResize = true;
    m.settings.dockWindow = false;
    m.settings.dockPosition = dpAbsoluteRight;
}

TEST(SettingsLog, PageWithoutCategories)
{
    KVUIOperationClass m;
    SmallModel(m);
    ExpectGolden(SettingsLogPage(m, 0), "settings-log-empty.html");
}

TEST(SettingsLog, PageWithCategoriesEscapesModelText)
{
    KVUIOperationClass m;
    SmallModel(m);
    WindowFixture::AddCategory(m, 0, "Tools & <script>alert(1)</script>", 2, ctApplications);
    SetField(m.categories[0].description, "Say \"hi\" & <b>bye</b>");
    SetField(m.categories[0].links[1].path, "/opt/a&b/<c>");
    WindowFixture::AddCategory(m, 1, "Empty", 0, ctWebsites);
    SetField(m.categories[1].description, "");
    SetField(m.categories[1].name, "Caf\xc3\xa9");
    m.categories[1].type = 9; // damaged
    ExpectGolden(SettingsLogPage(m, 2), "settings-log-two.html");
}

struct SettingsLogFile : WindowFixture {};

TEST_F(SettingsLogFile, WrittenWhereChosenAndFailuresSaid)
{
    WriteConfig([](KVUIOperationClass &) {});
    TKVGUIForm form;
    int refreshed = 0;
    const auto refresh = [&refreshed] { ++refreshed; };
    // Cancelled: nothing written, the clock texts untouched.
    forms::SetNextFileName("");
    WriteSettingsLog(&form, 1, refresh);
    EXPECT_EQ(refreshed, 0);
    ASSERT_EQ(forms::ShownFileDialogs().size(), 1u);
    EXPECT_EQ(forms::ShownFileDialogs()[0], "HTML Files (*.html)|*.html");

    const std::string page = (dir / "log.html").string();
    forms::SetNextFileName(QString::fromStdString(page));
    WriteSettingsLog(&form, 1, refresh);
    EXPECT_EQ(refreshed, 1);
    std::ifstream in(page, std::ios::binary);
    std::ostringstream got;
    got << in.rdbuf();
    EXPECT_EQ(QString::fromStdString(got.str()), SettingsLogPage(*KVOP, 1));
    EXPECT_TRUE(forms::ShownMessages().empty());

    forms::SetNextFileName(QString::fromStdString((dir / "no-such-folder" / "log.html").string()));
    WriteSettingsLog(&form, 1, refresh);
    ASSERT_EQ(forms::ShownMessages().size(), 1u);
    EXPECT_TRUE(forms::ShownMessages()[0].text.startsWith("The settings log could not be written"));
}

TEST_F(SettingsLogFile, WrittenInTheUtf8ItsHeaderNames)
{
    // "Café" with a link "日本" to "/tmp/日本/é.sh", described "déjà vu".
    WriteConfig([](KVUIOperationClass &m) {
        AddCategory(m, 0, "Caf\xc3\xa9", 1);
        SetField(m.categories[0].description, "d\xc3\xa9j\xc3\xa0 vu");
        SetField(m.categories[0].links[0].name, "\xe6\x97\xa5\xe6\x9c\xac");
        SetField(m.categories[0].links[0].path, "/tmp/\xe6\x97\xa5\xe6\x9c\xac/\xc3\xa9.sh");
    });
    TKVGUIForm form;
    const std::string page = (dir / "log.html").string();
    forms::SetNextFileName(QString::fromStdString(page));
    WriteSettingsLog(&form, 1, {});
    std::ifstream in(page, std::ios::binary);
    std::ostringstream got;
    got << in.rdbuf();
    const std::string bytes = got.str();
    for (const char *expected :
         {"<meta charset=\"utf-8\">", "Category 1: Caf\xc3\xa9</font>",
          " Description: d\xc3\xa9j\xc3\xa0 vu</font>", "Name: \xe6\x97\xa5\xe6\x9c\xac</font>",
          "Path: /tmp/\xe6\x97\xa5\xe6\x9c\xac/\xc3\xa9.sh</font>"})
        EXPECT_NE(bytes.find(expected), std::string::npos) << expected;
    // Latin-1 would have written é as the one byte E9.
    EXPECT_EQ(bytes.find("Caf\xe9"), std::string::npos);
}

TEST_F(SettingsLogFile, DebugWindowTakesLinesOnlyInDebugMode)
{
    for (bool debug : {false, true}) {
        if (debug)
            std::ofstream("Kestrava.ini") << "[Debug]\nDebugMode=1\n";
        TKVGUIForm form;
        TDebugForm window;
        DebugForm = &window;
        WriteDebugLine("written");
        WriteDebugLine(" ");
        WriteDebugLine("");
        EXPECT_EQ(window.Memo1->toPlainText(), debug ? "written\n " : "");
        // Typed lines go in whatever the mode; an empty one adds nothing.
        window.Memo1->clear();
        window.Edit1->setText("typed");
        window.Button1->click();
        window.Button1->click();
        EXPECT_EQ(window.Memo1->toPlainText(), "typed");
        EXPECT_TRUE(window.Edit1->text().isEmpty());
        window.ComboBox1->setCurrentIndex(1); // "Clear"
        window.Edit1->setText("kept");
        window.Button1->click();
        EXPECT_TRUE(window.Memo1->toPlainText().isEmpty());
        EXPECT_EQ(window.Edit1->text(), "kept");
        DebugForm = nullptr;
    }
}

TEST_F(SettingsLogFile, DebugWindowStaysWhileTheProgramRuns)
{
    TKVGUIForm form;
    TDebugForm window;
    window.show();
    // The window manager's close: the user cannot close it, and nothing
    // could show it again.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    // Closing the main window ends the program, which closes every window
    // on its way out: this one goes along instead of holding the program.
    // As in the program, the last window to close does not end it by
    // itself: only the main window's close does.
    QApplication::setQuitOnLastWindowClosed(false);
    form.show();
    QTimer::singleShot(0, &form, [&form] { form.close(); });
    // Ends a program that would not end; it goes with this test, so that it
    // cannot end a later test's event loops instead.
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    stuck.start(3000);
    EXPECT_EQ(QApplication::exec(), 0) << "the debug window kept the program from ending";
    QApplication::setQuitOnLastWindowClosed(true);
    // A quit still waiting would end the next test's dialogs at once.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(SettingsLogFile, ReturnPressesTheDebugWindowsEnterButtonOnce)
{
    TDebugForm window;
    window.show();
    QSignalSpy presses(window.Button1, &QPushButton::clicked);
    const struct {
        const char *what;
        QWidget *focus;
    } cases[] = {
        {"drop-down", window.ComboBox1},
        {"edit", window.Edit1},
        {"the button itself", window.Button1},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        presses.clear();
        window.Memo1->clear();
        window.Edit1->setText(QStringLiteral("typed"));
        tc.focus->setFocus();
        QTest::keyClick(tc.focus, Qt::Key_Return);
        EXPECT_EQ(presses.count(), 1);
        EXPECT_EQ(window.Memo1->toPlainText(), QStringLiteral("typed"));
        EXPECT_TRUE(window.Edit1->text().isEmpty());
    }
}

TEST_F(SettingsLogFile, DebugWindowsDropDownShowsItsItemsWhole)
{
    TDebugForm window;
    window.show();
    QComboBox *box = window.ComboBox1;
    for (int i = 0; i < box->count(); ++i) {
        box->setCurrentIndex(i);
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.currentText = box->currentText();
        option.frame = true;
        const QRect field =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->currentText()))
            << box->currentText().toStdString();
    }
    EXPECT_LT(box->x() + box->width(), window.Edit1->x());
    EXPECT_LT(window.Edit1->x() + window.Edit1->width(), window.Button1->x());
}

TEST_F(SettingsLogFile, UpdateFileMakerWritesThisBuildsVersion)
{
    TMakeUpdateForm maker;
    EXPECT_EQ(maker.Label1->text(), "118");
    EXPECT_EQ(maker.windowTitle(), "Write binary update file");
    // A target is asked for first, even with a name.
    maker.InstallFileName->setText("setup.exe");
    maker.SaveButton->click();
    const std::string out = (dir / "uilv.bin").string();
    forms::SetNextFileName(QString::fromStdString(out));
    maker.BrowseButton->click();
    EXPECT_EQ(maker.OutputEdit->text().toStdString(), out);
    EXPECT_EQ(forms::ShownFileDialogs().back(), "Binary Files (*.bin)|*.bin");
    maker.InstallFileName->clear();
    maker.SaveButton->click();
    ASSERT_EQ(forms::ShownMessages().size(), 2u);
    EXPECT_EQ(forms::ShownMessages()[0].text, "Please choose an output target.");
    EXPECT_EQ(forms::ShownMessages()[1].text, "Please enter an installer filename.");
    for (const forms::ShownMessage &m : forms::ShownMessages())
        EXPECT_EQ(m.caption, "Input Error");
    // Saving twice replaces the file.
    for (const char *name : {"a-much-longer-installer.exe", "setup.exe"}) {
        maker.InstallFileName->setText(name);
        maker.SaveButton->click();
    }
    std::ifstream in(out, std::ios::binary);
    std::ostringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), std::string("\x76\0\0\0", 4) + "setup.exe" + std::string(21, '\0'));
    EXPECT_EQ(forms::ShownMessages().size(), 2u);
}

TEST_F(SettingsLogFile, UpdateFileMakerReturnPressesSave)
{
    TMakeUpdateForm maker;
    maker.show();
    const std::string out = (dir / "uilv.bin").string();
    forms::SetNextFileName(QString::fromStdString(out));
    maker.BrowseButton->click();
    QSignalSpy saves(maker.SaveButton, &QPushButton::clicked);
    QSignalSpy browses(maker.BrowseButton, &QPushButton::clicked);
    const struct {
        const char *what;
        QWidget *focus;
        bool saved; // else browsed: a focused button takes Return itself
    } cases[] = {
        {"name edit", maker.InstallFileName, true},
        {"output edit", maker.OutputEdit, true},
        {"Save", maker.SaveButton, true},
        {"Browse", maker.BrowseButton, false},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        std::filesystem::remove(out);
        saves.clear();
        browses.clear();
        maker.InstallFileName->setText(QStringLiteral("setup.exe"));
        tc.focus->setFocus();
        QTest::keyClick(tc.focus, Qt::Key_Return);
        EXPECT_EQ(saves.count(), tc.saved ? 1 : 0);
        EXPECT_EQ(browses.count(), tc.saved ? 0 : 1);
        EXPECT_EQ(std::filesystem::exists(out), tc.saved);
    }
    EXPECT_TRUE(forms::ShownMessages().empty());
}

TEST_F(SettingsLogFile, UpdateFileMakerRefusesNamesTheCheckWouldRefuse)
{
    TMakeUpdateForm maker;
    const std::string out = (dir / "uilv.bin").string();
    forms::SetNextFileName(QString::fromStdString(out));
    maker.BrowseButton->click();
    const struct {
        QString name;
        QString why; // a part of the message; empty: written
    } cases[] = {
        {QStringLiteral("setup.exe"), {}},
        {QStringLiteral("Kestrava Setup 1.2.exe"), {}},
        {QStringLiteral("setup-\u00e4.exe"), QStringLiteral("\"\u00e4\"")},
        {QStringLiteral("\u65e5\u672c.exe"), QStringLiteral("\"\u65e5\"")},
        {QStringLiteral("../setup.exe"), QStringLiteral("plain file name")},
        {QStringLiteral("dir\\setup.exe"), QStringLiteral("plain file name")},
        {QStringLiteral("setup..exe"), QStringLiteral("\"..\"")},
        {QStringLiteral("set\tup.exe"), QStringLiteral("control character")},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name.toStdString());
        forms::ClearShownMessages();
        std::filesystem::remove(out);
        maker.InstallFileName->setText(tc.name);
        maker.SaveButton->click();
        if (tc.why.isEmpty()) {
            EXPECT_TRUE(forms::ShownMessages().empty());
            std::ifstream in(out, std::ios::binary);
            std::ostringstream got;
            got << in.rdbuf();
            const std::string bytes = got.str();
            const auto info =
                ParseUpdateFile(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
            ASSERT_TRUE(info.has_value()) << "the check would refuse what was written";
            EXPECT_EQ(QString::fromStdString(info->installer), tc.name);
            continue;
        }
        EXPECT_FALSE(std::filesystem::exists(out)) << "written all the same";
        ASSERT_EQ(forms::ShownMessages().size(), 1u);
        const forms::ShownMessage &m = forms::ShownMessages()[0];
        EXPECT_EQ(m.caption, "Input Error");
        EXPECT_EQ(m.icon, forms::Icon::Exclamation);
        EXPECT_TRUE(m.text.contains(tc.why)) << m.text.toStdString();
    }
}

QByteArray UpdateBytes(int32_t version, const std::string &name)
{
    const auto b = UpdateFileBytes(version, name);
    return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size()));
}

TEST_F(SettingsLogFile, UpdateCheckAnswersAndLeavesNoFile)
{
    qputenv("KESTRAVA_HOME_URL", "http://updates.example/kv/");
    WriteConfig([](KVUIOperationClass &) {});
    TKVGUIForm form;
    const std::string temp = KVOP->GetUpdateTempPath();
    const struct {
        const char *what;
        DownloadResult answer;
        int reply; // to a question, 0 for none
        QString message;
        QString opened;
    } cases[] = {
        {"same version",
         {true, UpdateBytes(118, "setup.exe"), {}},
         0,
         "Your version of Kestrava is up-to-date.",
         ""},
        {"older on the server",
         {true, UpdateBytes(117, "setup.exe"), {}},
         0,
         "Your version of Kestrava is up-to-date.",
         ""},
        {"newer, Yes",
         {true, UpdateBytes(119, "Kestrava Setup.exe"), {}},
         forms::idYes,
         "Your version of Kestrava is not up-to-date. Update now?",
         "http://updates.example/kv/Kestrava%20Setup.exe"},
        {"newer, No",
         {true, UpdateBytes(119, "setup.exe"), {}},
         forms::idNo,
         "Your version of Kestrava is not up-to-date. Update now?",
         ""},
        {"no answer", {false, {}, "no answer within 10 seconds"}, 0, "Error connecting to server.", ""},
        {"20 bytes", {true, QByteArray(20, 'x'), {}}, 0, "Error connecting to server.", ""},
        {"a path for a name",
         {true, UpdateBytes(119, "../../x.exe"), {}},
         0,
         "Error connecting to server.",
         ""},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        forms::ClearShownMessages();
        platform::FakeLaunch() = platform::FakeLauncher{};
        std::ofstream(temp) << "left from an earlier check";
        if (tc.reply)
            forms::SetNextAnswer(tc.reply);
        int connects = 0;
        QString asked;
        CheckForUpdates(
            &form,
            [&](const QString &url) {
                asked = url;
                EXPECT_FALSE(std::filesystem::exists(temp)) << "the leftover goes first";
                return tc.answer;
            },
            [&connects] { ++connects; });
        EXPECT_EQ(connects, 1);
        EXPECT_EQ(asked, "http://updates.example/kv/uilv.bin");
        ASSERT_EQ(forms::ShownMessages().size(), 1u);
        EXPECT_EQ(forms::ShownMessages()[0].text, tc.message);
        EXPECT_FALSE(std::filesystem::exists(temp)) << "no file is left";
        if (tc.opened.isEmpty()) {
            EXPECT_TRUE(platform::FakeLaunch().calls.empty());
        } else {
            ASSERT_EQ(platform::FakeLaunch().calls.size(), 1u);
            EXPECT_EQ(platform::FakeLaunch().calls[0].target, tc.opened);
        }
    }
    qunsetenv("KESTRAVA_HOME_URL");
}

TEST_F(SettingsLogFile, UpdateCheckSaysWhyItCouldNotSaveTheAnswer)
{
    WriteConfig([](KVUIOperationClass &) {});
    TKVGUIForm form;
    // A folder that cannot be written even by root: its path goes through
    // a plain file.
    std::ofstream(dir / "plain") << "a file, not a folder";
    KVOP->directory = (dir / "plain").string();
    const QString temp = QString::fromStdString(KVOP->GetUpdateTempPath());
    CheckForUpdates(&form,
                    [](const QString &) {
                        return DownloadResult{true, UpdateBytes(119, "setup.exe"), {}};
                    },
                    {});
    ASSERT_EQ(forms::ShownMessages().size(), 1u);
    const forms::ShownMessage &m = forms::ShownMessages()[0];
    EXPECT_EQ(m.caption, "Update error.");
    EXPECT_EQ(m.icon, forms::Icon::Exclamation);
    EXPECT_TRUE(m.text.contains("could not be written")) << m.text.toStdString();
    EXPECT_TRUE(m.text.contains(temp)) << m.text.toStdString();
    EXPECT_TRUE(m.text.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR)))) << m.text.toStdString();
    EXPECT_TRUE(platform::FakeLaunch().calls.empty());
}

// The download as the update check makes it, through the network module of
// this build.
DownloadResult DownloadThroughModule(const QString &url)
{
    qputenv("KESTRAVA_MODULE_DIR", KV_NETWORK_MODULE_DIR);
    DownloadResult got = ModuleDownloader()(url);
    qunsetenv("KESTRAVA_MODULE_DIR");
    return got;
}

// The download asks a server of its own on this computer, which answers
// with an update file and keeps the request it was sent.
TEST(UpdateDownload, TheRequestNamesThisProgram)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray body = UpdateBytes(119, "setup.exe");
    QByteArray request;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            request += socket->readAll();
            if (!request.contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    });
    const DownloadResult got =
        DownloadThroughModule(QStringLiteral("http://127.0.0.1:%1/uilv.bin").arg(server.serverPort()));
    ASSERT_TRUE(got.ok) << got.error.toStdString();
    EXPECT_EQ(got.bytes, body);
    QByteArrayList agents;
    for (const QByteArray &line : request.split('\n'))
        if (line.toLower().startsWith("user-agent:"))
            agents << line.mid(11).trimmed();
    EXPECT_EQ(agents, QByteArrayList{"Kestrava/1.1.8"}) << request.toStdString();
}

// A certificate of 127.0.0.1 that signs itself, valid from 2000 to 2100, and
// its key: for the servers over TLS below, which the downloads are made to
// trust.
constexpr char kLoopbackCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBWTCB/6ADAgECAgEBMAoGCCqGSM49BAMCMBQxEjAQBgNVBAMMCTEyNy4wLjAu
MTAgFw0wMDAxMDEwMDAwMDBaGA8yMTAwMDEwMTAwMDAwMFowFDESMBAGA1UEAwwJ
MTI3LjAuMC4xMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEk33J4sNALoCVSZ7O
YctoUz48OA9rZ/KmBilCBTg2dz04OEzoOjyyzkgHSPTK/jysknR7m+VhvENerjAN
sJxbiKNAMD4wDwYDVR0RBAgwBocEfwAAATAMBgNVHRMBAf8EAjAAMB0GA1UdDgQW
BBReRNdCv9Z0S5LeVtk0TnRoMyGXCjAKBggqhkjOPQQDAgNJADBGAiEAlx8SEcPJ
OS2ULjy7ao/ld8lSt7iVPb/jqYAqsRiVMWYCIQCOiHskQ5dCE7R9U7OEKzqoBLEc
fZLh6kCkaOv2qDgofw==
-----END CERTIFICATE-----
)";
constexpr char kLoopbackKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg+g/GWjmms5uOlpZx
nFygsKZh40IG6yV/fvE4cNzCo++hRANCAASTfcniw0AugJVJns5hy2hTPjw4D2tn
8qYGKUIFODZ3PTg4TOg6PLLOSAdI9Mr+PKySdHub5WG8Q16uMA2wnFuI
-----END PRIVATE KEY-----
)";

// A web server on this computer, plain or over TLS, with one fixed answer
// per path; it keeps the paths it was asked for.
class WebServer {
  public:
    explicit WebServer(bool tls) : m_tls(tls)
    {
        if (tls) {
            auto *server = new QSslServer;
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(QSslCertificate(kLoopbackCertificate));
            config.setPrivateKey(QSslKey(kLoopbackKey, QSsl::Ec));
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->setSslConfiguration(config);
            m_server.reset(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        m_server->listen(QHostAddress::LocalHost);
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, [this] { Take(); });
    }

    QString Url(const QByteArray &path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(m_tls ? "https" : "http")
            .arg(m_server->serverPort())
            .arg(QString::fromLatin1(path));
    }
    void Redirect(const QByteArray &path, const QString &to)
    {
        m_answers[path] = "HTTP/1.1 302 Found\r\nLocation: " + to.toUtf8() +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    void Serve(const QByteArray &path, const QByteArray &body)
    {
        m_answers[path] = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body;
    }

    QByteArrayList asked;

  private:
    void Take()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            auto request = std::make_shared<QByteArray>();
            const auto read = [this, socket, request] {
                *request += socket->readAll();
                if (!request->contains("\r\n\r\n"))
                    return;
                const QByteArray path = request->split(' ').value(1);
                asked << path;
                socket->write(m_answers.value(
                    path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
                socket->disconnectFromHost();
            };
            QObject::connect(socket, &QTcpSocket::readyRead, socket, read);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            read();
        }
    }

    bool m_tls;
    std::unique_ptr<QTcpServer> m_server;
    QMap<QByteArray, QByteArray> m_answers;
};

// Redirects between a plain and a TLS server of this computer: each address
// of the way redirects to the next, and the last answers with the update
// file. Going up to https, or staying there, is followed; coming down from
// https to plain http, at any hop, is refused before anything is asked in
// the clear.
TEST(UpdateDownload, RedirectsNeverComeDownFromHttps)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "Qt has no TLS here";
    struct Case {
        const char *name;
        std::vector<bool> overTls; // each address of the way, the first asked first
        bool followed;
    };
    const Case cases[] = {
        {"http to http", {false, false}, true},
        {"http to https", {false, true}, true},
        {"https to https", {true, true}, true},
        {"https to http", {true, false}, false},
        {"http to https to http", {false, true, false}, false},
    };
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(QSslCertificate(kLoopbackCertificate));
    QSslConfiguration::setDefaultConfiguration(trusting);
    const QByteArray body = UpdateBytes(119, "setup.exe");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WebServer plain(false);
        WebServer tls(true);
        const auto server = [&](std::size_t hop) -> WebServer & { return c.overTls[hop] ? tls : plain; };
        const auto path = [](std::size_t hop) { return "/hop" + QByteArray::number(int(hop)); };
        const std::size_t last = c.overTls.size() - 1;
        for (std::size_t hop = 0; hop < last; ++hop)
            server(hop).Redirect(path(hop), server(hop + 1).Url(path(hop + 1)));
        server(last).Serve(path(last), body);

        const DownloadResult got = DownloadThroughModule(server(0).Url(path(0)));
        if (c.followed) {
            EXPECT_TRUE(got.ok) << got.error.toStdString();
            EXPECT_EQ(got.bytes, body);
        } else {
            EXPECT_FALSE(got.ok);
            EXPECT_EQ(got.error, "redirected from https to plain http");
            EXPECT_FALSE(plain.asked.contains(path(last))) << "the last address was asked in the clear";
        }
    }
    QSslConfiguration::setDefaultConfiguration(saved);
}

} // namespace
