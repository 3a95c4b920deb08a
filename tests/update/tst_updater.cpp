#include "ApplicationDirFiles.h"
#include "HttpsTestServer.h"
#include "UpdatePlatform.h"
#include "Updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString searching = QStringLiteral("Recherche de mise à jour…");
const QString downloading = QStringLiteral("Téléchargement du TCO et du SDK…");
const QString notConfigured = QStringLiteral("Mises à jour : serveur non configuré");
const QString hubManaged = QStringLiteral("Mises à jour gérées par KVD Hub");
const QString unavailable = QStringLiteral("Serveur de mises à jour indisponible");
const QString invalidManifest = QStringLiteral("Manifest de mise à jour invalide");
const QString upToDate = QStringLiteral("TCO et SDK à jour");
const QString incompatible = QStringLiteral("Mise à jour incompatible ou invalide");
const QString cannotPrepare = QStringLiteral("Impossible de préparer la mise à jour");
const QString readyText = QStringLiteral("Mise à jour prête · installation à la fermeture");
const QString rejected =
    QStringLiteral("Mise à jour rejetée : téléchargement incomplet ou empreinte incorrecte");

const QByteArray manifestPath = "/manifest.json";
const QByteArray installerPath = "/setup.run";

// Large enough to arrive in several chunks, so that the checks run on the streaming path.
QByteArray makeInstaller()
{
    QByteArray bytes;
    bytes.reserve(300000);
    for (int i = 0; bytes.size() < 300000; ++i)
        bytes.append(QByteArray::number(i * 7919 % 104729)).append(' ');
    return bytes.left(300000);
}

QByteArray hexSha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QString updatesDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/updates");
}

QStringList filesInUpdates()
{
    return QDir(updatesDirectory())
        .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot);
}

bool isBusyText(const QString &status)
{
    return status == searching || status == downloading;
}

// Waits until a check (and the download it may start) has come to an end. A loopback exchange
// takes milliseconds; the limit stays below the updater's 30 s transfer time-out, so that a stalled
// transfer that only the time-out would end counts as a failure.
bool waitSettled(const Updater &updater)
{
    return QTest::qWaitFor([&] { return !isBusyText(updater.status()); }, 25000);
}

QByteArray padded(QByteArray json, qsizetype size)
{
    json.append(QByteArray(size - json.size(), ' '));
    return json;
}

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void standsAsideUnderPackageHub();
    void configurationSizeLimit_data();
    void configurationSizeLimit();
    void feedAddressRule_data();
    void feedAddressRule();

    void manifestReply_data();
    void manifestReply();
    void manifestRules_data();
    void manifestRules();

    void download_data();
    void download();
    void everyDownloadGetsAFreshName();
    void checkIgnoredWhileBusyOrReady();
    void restartWhileNotReadyDoesNothing();
    void preparationFailureIsReported();
    void abandonedDownloadLeavesNothing();

private:
    QJsonObject baseManifest() const;
    QByteArray manifestWith(const QString &key, const QJsonValue &value) const;
    void serveManifest(const QByteArray &manifest);
    void serveInstaller(const QByteArray &body);

    HttpsTestServer m_server;
    QByteArray m_installer = makeInstaller();
};

QJsonObject TestUpdater::baseManifest() const
{
    return QJsonObject{
        {QStringLiteral("schema"), 1},
        {QStringLiteral("product"), QStringLiteral("ZorvyTco")},
        {QStringLiteral("platform"), QString(UpdatePlatform::manifestPlatform)},
        {QStringLiteral("version"), QStringLiteral("0.5.0")},
        {QStringLiteral("url"), m_server.url(QString::fromLatin1(installerPath)).toString()},
        {QStringLiteral("sha256"), QString::fromLatin1(hexSha256(m_installer))},
        {QStringLiteral("size"), double(m_installer.size())},
    };
}

// The base manifest with one key replaced; an undefined value removes the key.
QByteArray TestUpdater::manifestWith(const QString &key, const QJsonValue &value) const
{
    QJsonObject object = baseManifest();
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return QJsonDocument(object).toJson();
}

void TestUpdater::serveManifest(const QByteArray &manifest)
{
    HttpsTestServer::Response response;
    response.body = manifest;
    m_server.setResponse(manifestPath, response);
}

void TestUpdater::serveInstaller(const QByteArray &body)
{
    HttpsTestServer::Response response;
    response.body = body;
    m_server.setResponse(installerPath, response);
}

void TestUpdater::initTestCase()
{
    QVERIFY(HttpsTestServer::trustTestCertificate());
    QVERIFY(m_server.start());
    // The data location must be the private one set up by main(), never the user's own.
    QVERIFY(updatesDirectory().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

void TestUpdater::init()
{
    m_server.reset();
    serveInstaller(m_installer);
    QDir(updatesDirectory()).removeRecursively();
    QFile::remove(updatesDirectory());
}

void TestUpdater::cleanup()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("0.4.0"));
    ApplicationDirFiles::removeAll();
}

void TestUpdater::standsAsideUnderPackageHub()
{
    ApplicationDirFiles files;
    QVERIFY(files.writeFeed(m_server.url(QString::fromLatin1(manifestPath))));
    QVERIFY(files.writeMarker());
    serveManifest(manifestWith(QStringLiteral("version"), QStringLiteral("0.4.0")));

    Updater updater;
    QCOMPARE(updater.status(), hubManaged);
    QVERIFY(!updater.ready());

    // The button still asks, but the configuration was never read.
    updater.check();
    QCOMPARE(updater.status(), notConfigured);
    QTest::qWait(100);
    QVERIFY(m_server.requests().isEmpty());
}

void TestUpdater::configurationSizeLimit_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("read");
    QTest::newRow("65535 bytes") << qsizetype(65535) << true;
    QTest::newRow("65536 bytes") << qsizetype(65536) << false;
}

void TestUpdater::configurationSizeLimit()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, read);
    const QByteArray json =
        QJsonDocument(QJsonObject{{QStringLiteral("feed"),
                                   m_server.url(QString::fromLatin1(manifestPath)).toString()}})
            .toJson();
    ApplicationDirFiles files;
    QVERIFY(files.writeConfiguration(padded(json, size)));
    QCOMPARE(QFileInfo(ApplicationDirFiles::configurationPath()).size(), size);
    serveManifest(manifestWith(QStringLiteral("version"), QStringLiteral("0.4.0")));

    Updater updater;
    QCOMPARE(updater.status(), read ? QStringLiteral("TCO 0.4.0") : notConfigured);
    updater.check();
    QVERIFY(waitSettled(updater));
    QCOMPARE(updater.status(), read ? upToDate : notConfigured);
    QCOMPARE(m_server.requests().size(), read ? 1 : 0);
}

void TestUpdater::feedAddressRule_data()
{
    const quint16 port = m_server.port();
    const auto feed = [](const QString &address) {
        return QJsonDocument(QJsonObject{{QStringLiteral("feed"), address}}).toJson();
    };
    QTest::addColumn<QByteArray>("configuration");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("https with host")
        << feed(QStringLiteral("https://127.0.0.1:%1/manifest.json").arg(port)) << true;
    QTest::newRow("plain http")
        << feed(QStringLiteral("http://127.0.0.1:%1/manifest.json").arg(port)) << false;
    QTest::newRow("no host") << feed(QStringLiteral("https:///manifest.json")) << false;
    QTest::newRow("user name")
        << feed(QStringLiteral("https://user@127.0.0.1:%1/manifest.json").arg(port)) << false;
    QTest::newRow("user name and password")
        << feed(QStringLiteral("https://user:secret@127.0.0.1:%1/manifest.json").arg(port))
        << false;
    QTest::newRow("feed not a string") << QByteArray("{\"feed\": 443}") << false;
    QTest::newRow("no feed key") << QByteArray("{\"server\": \"https://127.0.0.1/\"}") << false;
    QTest::newRow("not JSON") << QByteArray("feed=https://127.0.0.1/") << false;
    QTest::newRow("no file") << QByteArray() << false;
}

void TestUpdater::feedAddressRule()
{
    QFETCH(QByteArray, configuration);
    QFETCH(bool, accepted);
    ApplicationDirFiles files;
    if (!configuration.isEmpty())
        QVERIFY(files.writeConfiguration(configuration));
    serveManifest(manifestWith(QStringLiteral("version"), QStringLiteral("0.4.0")));

    Updater updater;
    QCOMPARE(updater.status(), accepted ? QStringLiteral("TCO 0.4.0") : notConfigured);
    QSignalSpy changes(&updater, &Updater::changed);
    updater.check();
    QVERIFY(waitSettled(updater));
    QCOMPARE(updater.status(), accepted ? upToDate : notConfigured);
    QCOMPARE(m_server.requests().size(), accepted ? 1 : 0);
    // Every check reports, even when the text stays the same.
    QVERIFY(changes.size() >= 1);
}

void TestUpdater::manifestReply_data()
{
    const QByteArray upToDateManifest =
        manifestWith(QStringLiteral("version"), QStringLiteral("0.4.0"));
    QTest::addColumn<HttpsTestServer::Response>("reply");
    QTest::addColumn<QString>("expected");

    HttpsTestServer::Response response;
    response.body = padded(upToDateManifest, 65536);
    QTest::newRow("65536 bytes") << response << upToDate;
    response.body = padded(upToDateManifest, 65537);
    QTest::newRow("65537 bytes") << response << unavailable;
    // Only aborting while the bytes stream in ends this one before the transfer time-out.
    response.contentLength = 1000000;
    response.holdOpen = true;
    QTest::newRow("65537 bytes of more announced, connection held") << response << unavailable;
    response.contentLength = -1;
    response.holdOpen = false;

    response.body = "[1, 2, 3]";
    QTest::newRow("JSON array") << response << invalidManifest;
    response.body = "{\"schema\": 1,";
    QTest::newRow("broken JSON") << response << invalidManifest;
    response.body.clear();
    QTest::newRow("empty body") << response << invalidManifest;

    response.body = upToDateManifest;
    response.status = 500;
    QTest::newRow("server error") << response << unavailable;
    response.status = 404;
    QTest::newRow("not found") << response << unavailable;

    response.body.clear();
    response.status = 302;
    response.location = m_server.url(QStringLiteral("/moved.json")).toEncoded();
    QTest::newRow("redirect to a sound address") << response << upToDate;
    response.location =
        QByteArray("https://user@127.0.0.1:") + QByteArray::number(m_server.port()) + "/moved.json";
    QTest::newRow("redirect to an address with a user name") << response << unavailable;
    response.location =
        QByteArray("http://127.0.0.1:") + QByteArray::number(m_server.port()) + "/moved.json";
    QTest::newRow("redirect to plain http") << response << unavailable;
}

void TestUpdater::manifestReply()
{
    QFETCH(HttpsTestServer::Response, reply);
    QFETCH(QString, expected);
    ApplicationDirFiles files;
    QVERIFY(files.writeFeed(m_server.url(QString::fromLatin1(manifestPath))));
    m_server.setResponse(manifestPath, reply);
    HttpsTestServer::Response moved;
    moved.body = manifestWith(QStringLiteral("version"), QStringLiteral("0.4.0"));
    m_server.setResponse("/moved.json", moved);

    Updater updater;
    QStringList statuses;
    connect(&updater, &Updater::changed, this, [&] { statuses << updater.status(); });
    updater.check();
    QVERIFY(waitSettled(updater));
    QCOMPARE(statuses, (QStringList{searching, expected}));
    QVERIFY(!m_server.requests().contains(installerPath));
}

void TestUpdater::manifestRules_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("runningVersion");
    QTest::addColumn<QString>("expected");
    const QString current = QStringLiteral("0.4.0");
    const QString version = QStringLiteral("version");
    const QString sha256 = QStringLiteral("sha256");
    const QString size = QStringLiteral("size");
    const QString schema = QStringLiteral("schema");
    const QString url = QStringLiteral("url");
    const QString digest = QString::fromLatin1(hexSha256(m_installer));
    const QString otherPlatform = UpdatePlatform::manifestPlatform == QLatin1String("linux-x64")
                                      ? QStringLiteral("windows-x64")
                                      : QStringLiteral("linux-x64");

    QTest::newRow("sound manifest")
        << manifestWith(version, QStringLiteral("0.5.0")) << current << readyText;
    QTest::newRow("other keys ignored")
        << manifestWith(QStringLiteral("notes"), QStringLiteral("x")) << current << readyText;

    QTest::newRow("same version") << manifestWith(version, current) << current << upToDate;
    QTest::newRow("lower version")
        << manifestWith(version, QStringLiteral("0.3.9")) << current << incompatible;
    QTest::newRow("two groups") << manifestWith(version, QStringLiteral("0.5")) << current
                                << incompatible;
    QTest::newRow("four groups") << manifestWith(version, QStringLiteral("0.5.0.1")) << current
                                 << incompatible;
    QTest::newRow("five digits") << manifestWith(version, QStringLiteral("0.5.10000")) << current
                                 << incompatible;
    QTest::newRow("version with trailing line feed")
        << manifestWith(version, QStringLiteral("0.5.0\n")) << current << incompatible;
    QTest::newRow("version with leading space")
        << manifestWith(version, QStringLiteral(" 0.5.0")) << current << incompatible;
    QTest::newRow("version as a number") << manifestWith(version, 1) << current << incompatible;
    QTest::newRow("0.10.0 over 0.9.9")
        << manifestWith(version, QStringLiteral("0.10.0")) << QStringLiteral("0.9.9") << readyText;
    QTest::newRow("0.9.9 under 0.10.0") << manifestWith(version, QStringLiteral("0.9.9"))
                                        << QStringLiteral("0.10.0") << incompatible;

    QTest::newRow("schema 1.0") << manifestWith(schema, 1.0) << current << readyText;
    QTest::newRow("schema as a string")
        << manifestWith(schema, QStringLiteral("1")) << current << incompatible;
    QTest::newRow("schema 2") << manifestWith(schema, 2) << current << incompatible;
    QTest::newRow("no schema") << manifestWith(schema, QJsonValue::Undefined) << current
                               << incompatible;
    QTest::newRow("other product")
        << manifestWith(QStringLiteral("product"), QStringLiteral("ZorvyRails")) << current
        << incompatible;
    QTest::newRow("other platform")
        << manifestWith(QStringLiteral("platform"), otherPlatform) << current << incompatible;

    QTest::newRow("upper-case digest")
        << manifestWith(sha256, digest.toUpper()) << current << readyText;
    QTest::newRow("63 digits") << manifestWith(sha256, digest.left(63)) << current << incompatible;
    QTest::newRow("65 digits") << manifestWith(sha256, digest + QLatin1Char('0')) << current
                               << incompatible;
    QTest::newRow("digest with trailing line feed")
        << manifestWith(sha256, digest + QLatin1Char('\n')) << current << incompatible;
    QTest::newRow("not hexadecimal")
        << manifestWith(sha256, QStringLiteral("g") + digest.mid(1)) << current << incompatible;

    // Accepted, so the download starts; the served file is smaller, so it is then rejected.
    QTest::newRow("size 536870912") << manifestWith(size, 536870912.0) << current << rejected;
    QTest::newRow("size 536870913") << manifestWith(size, 536870913.0) << current << incompatible;
    QTest::newRow("size 0") << manifestWith(size, 0) << current << incompatible;
    QTest::newRow("size -1") << manifestWith(size, -1) << current << incompatible;
    QTest::newRow("size 12.5") << manifestWith(size, 12.5) << current << incompatible;
    QTest::newRow("size as a string")
        << manifestWith(size, QString::number(m_installer.size())) << current << incompatible;
    QTest::newRow("no size") << manifestWith(size, QJsonValue::Undefined) << current
                             << incompatible;

    const QString port = QString::number(m_server.port());
    QTest::newRow("installer over http")
        << manifestWith(url, QStringLiteral("http://127.0.0.1:%1/setup.run").arg(port)) << current
        << incompatible;
    QTest::newRow("installer address with a user name")
        << manifestWith(url, QStringLiteral("https://user@127.0.0.1:%1/setup.run").arg(port))
        << current << incompatible;
    QTest::newRow("installer address without host")
        << manifestWith(url, QStringLiteral("https:///setup.run")) << current << incompatible;
}

void TestUpdater::manifestRules()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QString, runningVersion);
    QFETCH(QString, expected);
    QCoreApplication::setApplicationVersion(runningVersion);
    ApplicationDirFiles files;
    QVERIFY(files.writeFeed(m_server.url(QString::fromLatin1(manifestPath))));
    serveManifest(manifest);

    Updater updater;
    updater.check();
    QVERIFY(waitSettled(updater));
    QCOMPARE(updater.status(), expected);
    const bool accepted = expected == readyText || expected == rejected;
    QCOMPARE(m_server.requests().contains(installerPath), accepted);
    QCOMPARE(updater.ready(), expected == readyText);
}

void TestUpdater::download_data()
{
    QTest::addColumn<HttpsTestServer::Response>("reply");
    QTest::addColumn<bool>("accepted");

    HttpsTestServer::Response response;
    response.body = m_installer;
    QTest::newRow("exact bytes") << response << true;

    response.body = m_installer + 'x';
    QTest::newRow("one byte too many") << response << false;
    // Only aborting while the bytes stream in ends this one before the transfer time-out.
    response.contentLength = m_installer.size() + 1000;
    response.holdOpen = true;
    QTest::newRow("one byte too many, connection held") << response << false;
    response.contentLength = -1;
    response.holdOpen = false;
    response.body = m_installer.left(m_installer.size() - 1);
    QTest::newRow("one byte short") << response << false;
    response.body = m_installer;
    response.body[1000] = response.body[1000] ^ 1;
    QTest::newRow("wrong digest") << response << false;
    response.body = m_installer;
    response.status = 404;
    QTest::newRow("not found") << response << false;

    response.body.clear();
    response.status = 301;
    response.location = m_server.url(QStringLiteral("/moved.run")).toEncoded();
    QTest::newRow("redirect to a sound address") << response << true;
    response.location =
        QByteArray("https://user@127.0.0.1:") + QByteArray::number(m_server.port()) + "/moved.run";
    QTest::newRow("redirect to an address with a user name") << response << false;
    response.location =
        QByteArray("http://127.0.0.1:") + QByteArray::number(m_server.port()) + "/moved.run";
    QTest::newRow("redirect to plain http") << response << false;
}

void TestUpdater::download()
{
    QFETCH(HttpsTestServer::Response, reply);
    QFETCH(bool, accepted);
    ApplicationDirFiles files;
    QVERIFY(files.writeFeed(m_server.url(QString::fromLatin1(manifestPath))));
    serveManifest(QJsonDocument(baseManifest()).toJson());
    m_server.setResponse(installerPath, reply);
    HttpsTestServer::Response moved;
    moved.body = m_installer;
    m_server.setResponse("/moved.run", moved);

    Updater updater;
    QStringList statuses;
    connect(&updater, &Updater::changed, this, [&] { statuses << updater.status(); });
    updater.check();
    QVERIFY(waitSettled(updater));
    QCOMPARE(statuses, (QStringList{searching, downloading, accepted ? readyText : rejected}));
    QCOMPARE(updater.ready(), accepted);

    const QStringList names = filesInUpdates();
    if (!accepted) {
        QCOMPARE(names, QStringList());
        return;
    }
    QCOMPARE(names.size(), 1);
    const QRegularExpression name(QStringLiteral("^setup-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                                 "[0-9a-f]{4}-[0-9a-f]{12}\\") +
                                  QString(UpdatePlatform::installerSuffix) + QLatin1Char('$'));
    QVERIFY2(name.match(names.first()).hasMatch(), qPrintable(names.first()));
    QFile installer(updatesDirectory() + QLatin1Char('/') + names.first());
    QVERIFY(installer.open(QIODevice::ReadOnly));
    QCOMPARE(installer.readAll(), m_installer);
    if (UpdatePlatform::markInstallerExecutable)
        QVERIFY(installer.permissions().testFlag(QFileDevice::ExeOwner));
}

void TestUpdater::everyDownloadGetsAFreshName()
{
    ApplicationDirFiles files;
    QVERIFY(files.writeFeed(m_server.url(QString::fromLatin1(manifestPath))));
    serveManifest(QJsonDocument(baseManifest()).toJson());
    QByteArray corrupted = m_installer;
    corrupted[0] = corrupted[0] ^ 1;
    serveInstaller(corrupted);

    Updater first;
    first.check();
    QVERIFY(waitSettled(first));
    QCOMPARE(first.status(), rejected);
    QCOMPARE(filesInUpdates(), QStringList());

    // The rejected download left the updater idle: the next check starts over.
    serveInstaller(m_installer);
    first.check();
    QVERIFY(waitSettled(first));
    QCOMPARE(first.status(), readyText);
    const QStringList afterFirst = filesInUpdates();
    QCOMPARE(afterFirst.size(), 1);

    Updater second;
    second.check();
    QVERIFY(waitSettled(second));
    QCOMPARE(second.status(), readyText);
    const QStringList afterSecond = filesInUpdates();
    QCOMPARE(afterSecond.size(), 2); // the earlier file is neither reused nor removed
    QVERIFY(afterSecond.contains(afterFirst.first()));
}

void TestUpdater::checkIgnoredWhileBusyOrReady()
{
    ApplicationDirFiles files;
    QVERIFY(files.writeFeed(m_server.url(QString::fromLatin1(manifestPath))));
    serveManifest(QJsonDocument(baseManifest()).toJson());

    Updater updater;
    updater.check();
    updater.check(); // a request is running
    QVERIFY(waitSettled(updater));
    QCOMPARE(updater.status(), readyText);
    QCOMPARE(m_server.requests(), (QList<QByteArray>{manifestPath, installerPath}));

    QSignalSpy changes(&updater, &Updater::changed);
    updater.check();
    QTest::qWait(100);
    QCOMPARE(changes.size(), 0);
    QCOMPARE(updater.status(), readyText);
    QCOMPARE(m_server.requests().size(), 2);
}

void TestUpdater::restartWhileNotReadyDoesNothing()
{
    ApplicationDirFiles files;
    QVERIFY(files.writeFeed(m_server.url(QString::fromLatin1(manifestPath))));
    Updater updater;
    QSignalSpy changes(&updater, &Updater::changed);
    updater.restart();
    QCOMPARE(changes.size(), 0);
    QCOMPARE(updater.status(), QStringLiteral("TCO 0.4.0"));
    QVERIFY(!updater.ready());
}

void TestUpdater::preparationFailureIsReported()
{
    ApplicationDirFiles files;
    QVERIFY(files.writeFeed(m_server.url(QString::fromLatin1(manifestPath))));
    serveManifest(QJsonDocument(baseManifest()).toJson());
    // A file where the "updates" directory should be.
    QVERIFY(QDir().mkpath(QFileInfo(updatesDirectory()).path()));
    QFile blocker(updatesDirectory());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Updater updater;
    updater.check();
    QVERIFY(waitSettled(updater));
    QCOMPARE(updater.status(), cannotPrepare);
    // Nothing stays busy: the next check asks again.
    updater.check();
    QVERIFY(waitSettled(updater));
    QCOMPARE(updater.status(), cannotPrepare);
    QCOMPARE(m_server.requests(), (QList<QByteArray>{manifestPath, manifestPath}));
}

void TestUpdater::abandonedDownloadLeavesNothing()
{
    ApplicationDirFiles files;
    QVERIFY(files.writeFeed(m_server.url(QString::fromLatin1(manifestPath))));
    serveManifest(QJsonDocument(baseManifest()).toJson());
    HttpsTestServer::Response stalled;
    stalled.body = m_installer.left(100000);
    stalled.contentLength = m_installer.size();
    stalled.holdOpen = true;
    m_server.setResponse(installerPath, stalled);

    auto updater = std::make_unique<Updater>();
    updater->check();
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requests().contains(installerPath), 30000);
    QCOMPARE(updater->status(), downloading);
    QTest::qWait(200); // let the first bytes reach the target file
    updater.reset();
    QCOMPARE(filesInUpdates(), QStringList());
}

int main(int argc, char *argv[])
{
    // Downloads go to a private data location, set before the application object exists.
    QTemporaryDir dataHome;
    if (!dataHome.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zorvy TCO"));
    QCoreApplication::setOrganizationName(QStringLiteral("ZorvyTools"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.4.0"));
    TestUpdater test;
    const int result = QTest::qExec(&test, argc, argv);
    ApplicationDirFiles::removeAll();
    return result;
}

#include "tst_updater.moc"
