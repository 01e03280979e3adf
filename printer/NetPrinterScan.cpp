#include "NetPrinterScan.h"

#include "LoopbackGuard.h"
#include "httpreplyreader.h"
#include "replylines.h"
#include "settingsrangecheck.h"

#include <QDebug>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <sys/resource.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

const char* const NetPrinterScan::requestPath = "/services/settings/update/snsid";
const char* const NetPrinterScan::modelWord = "Pellar120";

// One discovery request: a GET on a socket of its own, its reply read through
// the bounded reader, every byte it holds counted against the search.
class ScanRequest : public QObject
{
public:
    // Read from the socket this much at a time, and never more waits there:
    // the rest stays with the system until it is read.
    static constexpr int kReadChunk = 16 * 1024;

    ScanRequest(NetPrinterScan* scan, const QString& host)
        : QObject(scan)
        , m_scan(scan)
        , m_host(host)
        , m_generation(scan->m_generation)
        , m_reader(scan->m_source.maxBodyBytes)
        , m_socket(new QTcpSocket(this))
    {
        const NetScanSource& source = scan->m_source;
        m_socket->setReadBufferSize(kReadChunk);
        connect(m_socket, &QTcpSocket::connected, this, [this, port = source.port] {
            m_connected = true;
            sendRequest(port);
        });
        connect(m_socket, &QTcpSocket::readyRead, this, &ScanRequest::read);
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { closed(); });
        connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (m_finished)
                return;
            if (error == QAbstractSocket::RemoteHostClosedError) {
                closed();
                return;
            }
            // No socket at all: the process has no file handle free. The
            // host was not asked; it is, once one is.
            if (error == QAbstractSocket::SocketResourceError && !m_connected) {
                finish(true);
                return;
            }
            // Another failure ends a body framed by the close (one cut before
            // its length or last chunk is refused); before a body, nothing came.
            read();
            if (m_reader.state() == HttpReplyReader::State::Body)
                m_reader.closed();
            else
                m_reader.refuse(QStringLiteral("no reply (%1)").arg(m_socket->errorString()));
            finish();
        });
        const int timeoutMs = source.hostTimeoutMs ? source.hostTimeoutMs(host) : source.requestTimeoutMs;
        auto* deadline = new QTimer(this);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [this, timeoutMs] {
            m_reader.refuse(QStringLiteral("no whole reply in %1 ms").arg(timeoutMs));
            finish();
        });
        deadline->start(timeoutMs);
        ++scan->m_alive;
        m_socket->connectToHost(host, source.port);
    }
    ~ScanRequest() override
    {
        m_socket->disconnect(this);
        m_scan->requestGone();
    }

private:
    void sendRequest(quint16 port)
    {
        QByteArray request = QByteArray("GET ") + NetPrinterScan::requestPath + " HTTP/1.1\r\nHost: " + m_host.toLatin1();
        if (port != 80)
            request += ':' + QByteArray::number(port);
        // No encoding is asked for: the body is read as it comes.
        request += "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
        m_socket->write(request);
    }

    void read()
    {
        char buffer[kReadChunk];
        while (!m_finished && !m_reader.ended()) {
            const qint64 n = m_socket->read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_reader.feed(buffer, n);
            account();
        }
        if (m_reader.ended())
            finish();
    }

    void closed()
    {
        if (m_finished)
            return;
        read();
        m_reader.closed();
        finish();
    }

    // Brings the search's count up to what the reply holds now; a reply that
    // would take the search past its figure is refused (and so holds nothing).
    void account()
    {
        const qint64 held = m_reader.held();
        if (!m_scan->hold(held - m_counted))
            m_reader.refuse(QStringLiteral("the search already holds %1 bytes").arg(m_scan->m_held - held));
        m_scan->hold(m_reader.held() - held);
        m_counted = m_reader.held();
    }

    void finish(bool noHandle = false)
    {
        if (m_finished)
            return;
        m_finished = true;
        // The socket's own signals would come back here while it is aborted.
        m_socket->disconnect(this);
        m_socket->abort();
        const QString refused = m_reader.state() == HttpReplyReader::State::Refused ? m_reader.refusal() : QString();
        const int status = m_reader.status();
        const QByteArray body = m_reader.body();
        m_reader = HttpReplyReader(0);
        m_scan->hold(-m_counted);
        m_counted = 0;
        deleteLater();
        if (noHandle) {
            m_scan->noHandle(m_host, m_generation);
            return;
        }
        m_scan->handleReply(m_host, refused, status, body);
        m_scan->requestEnded();
    }

    NetPrinterScan* m_scan;
    QString m_host;
    const int m_generation;
    HttpReplyReader m_reader;
    QTcpSocket* m_socket;
    qint64 m_counted = 0;
    bool m_connected = false;
    bool m_finished = false;
};

NetScanSource NetScanSource::defaults()
{
    NetScanSource s;
    s.areas = [] {
        QVector<QString> areas;
        NetPrinterScan::getIpArea(areas);
        return areas;
    };
    s.fixedHosts = QStringList{QStringLiteral("169.254.2.2")};
    s.port = 80;
    return s;
}

NetPrinterScan::NetPrinterScan(QObject* parent)
    : QObject(parent)
    , m_source(NetScanSource::defaults())
    , m_retry(new QTimer(this))
{
    m_clock.start();
    m_retry->setSingleShot(true);
    m_retry->setInterval(kHandleRetryMs);
    connect(m_retry, &QTimer::timeout, this, &NetPrinterScan::askWaiting);
}

NetPrinterScan::~NetPrinterScan()
{
    m_waiting.clear();
    m_next = 0;
    // While the scan is still whole: each request tells it it is gone.
    // (ScanRequest has no meta-object of its own: findChildren would take
    // the retry timer for one.)
    const QObjectList all = children();
    for (QObject* child : all)
        delete dynamic_cast<ScanRequest*>(child);
}

void NetPrinterScan::ipAreasOf(const QList<QHostAddress>& addresses, QVector<QString>& areas)
{
    for (const QHostAddress& addr : addresses) {
        if (addr.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const QStringList parts = addr.toString().split(QLatin1Char('.'));
        if (parts.size() != 4)
            continue;
        const QString ab = parts[0] + '.' + parts[1] + '.';
        areas.append(ab + parts[2] + '.');
        const int c = parts[2].toUShort();
        if (c < 255)
            areas.append(ab + QString::number(c + 1) + '.');
        if (c > 0)
            areas.append(ab + QString::number(c - 1) + '.');
    }
}

void NetPrinterScan::getIpArea(QVector<QString>& areas)
{
    ipAreasOf(QHostInfo::fromName(QHostInfo::localHostName()).addresses(), areas);
}

namespace {

// Characters that show nothing themselves, or move or break what follows:
// controls, format characters (direction marks, zero-width spaces and
// joiners, the soft hyphen, the word joiner, the deprecated format
// characters, tags), line and paragraph separators, and the other code
// points Unicode says a renderer ignores (fillers, variation selectors,
// reserved ones among them).
bool showsNothing(uint c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    // Unicode's Default_Ignorable_Code_Point (some of them format
    // characters already): fillers, variation selectors, reserved ones.
    static const uint ignorable[][2] = {
        {0x034F, 0x034F},   {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F}, {0x200B, 0x200F},
        {0x202A, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const auto& range : ignorable)
        if (c >= range[0] && c <= range[1])
            return true;
    return false;
}

bool isCombiningMark(uint c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

} // namespace

QString NetPrinterScan::cleanName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    int marks = 0; // on the character last kept
    for (const uint c : name.toUcs4()) {
        if (showsNothing(c))
            continue;
        if (isCombiningMark(c)) {
            // A stack of marks would run over the list's other lines.
            if (++marks > kMaxMarksPerCharacter)
                continue;
        } else {
            marks = 0;
        }
        if (QChar::requiresSurrogates(c))
            out.append(QChar(QChar::highSurrogate(c))).append(QChar(QChar::lowSurrogate(c)));
        else
            out.append(QChar(c));
    }
    // Removing one "=>" can join a new one ("==>>"), so repeat until none.
    while (out.contains(QLatin1String("=>")))
        out.remove(QLatin1String("=>"));
    // A name of kilobytes would fill the list: capped, with its length.
    return ReplyLines::shown(out);
}

QString NetPrinterScan::entryAddress(const QString& entry)
{
    return entry.mid(entry.indexOf(QLatin1String("=>")) + 2);
}

QUrl NetPrinterScan::pageUrl(const QString& address) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address, QUrl::TolerantMode);
    if (m_source.port != 80)
        url.setPort(m_source.port);
    return url;
}

void NetPrinterScan::queue(const QString& host)
{
    QString text = QStringLiteral("http://") + host;
    if (m_source.port != 80)
        text += ':' + QString::number(m_source.port);
    const QUrl url(text + QLatin1String(requestPath));
    if (!LoopbackGuard::allows(url)) {
        qDebug() << "Loopback guard: request dropped" << url.toString();
        return;
    }
    ++m_requests;
    m_waiting.append(host);
}

int NetPrinterScan::openRequestBound() const
{
    int bound = qMax(1, m_source.maxOpenRequests);
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        bound = int(qBound<rlim_t>(1, limit.rlim_cur / 4, rlim_t(bound)));
    return bound;
}

void NetPrinterScan::askWaiting()
{
    // A request that fails at once ends inside the loop below and calls here
    // again; the loop itself asks the next host.
    if (m_asking)
        return;
    m_asking = true;
    // A handle freed since, or time passed: try again.
    m_handlesShort = false;
    const int bound = openRequestBound();
    while (!m_handlesShort && m_open < bound && m_next < m_waiting.size()) {
        const QString host = m_waiting[m_next++];
        ++m_open;
        m_mostOpen = qMax(m_mostOpen, m_open);
        new ScanRequest(this, host);
        if (!m_handlesShort)
            m_shortSince = -1;
    }
    if (m_next >= m_waiting.size()) {
        m_waiting.clear();
        m_next = 0;
    }
    m_asking = false;
}

bool NetPrinterScan::hold(qint64 delta)
{
    m_held += delta;
    return delta <= 0 || m_held <= m_source.maxSearchBytes;
}

void NetPrinterScan::requestEnded()
{
    --m_open;
    askWaiting();
}

void NetPrinterScan::noHandle(const QString& host, int generation)
{
    --m_open;
    ++m_handleShortages;
    m_handlesShort = true;
    // An earlier scan's host is the new scan's to ask.
    if (generation != m_generation) {
        emit signal_reply_handled(false);
        return;
    }
    // While requests of ours are in flight, each frees its handle as it
    // ends, by its time at the latest: the wait for good starts only once
    // none is (timed from the request's own time, the last of them could
    // free its handle a hair after the give-up on a loaded machine).
    if (m_shortSince < 0 || m_open > 0)
        m_shortSince = m_clock.elapsed();
    const qint64 waited = m_clock.elapsed() - m_shortSince;
    if (waited <= m_source.requestTimeoutMs) {
        qDebug() << "Discovery request to" << host << "found no file handle free: asked again later";
        m_waiting.append(host);
        m_retry->start();
        return;
    }
    // Handles ran out for good: the search ends rather than wait on.
    const QString why = QStringLiteral("no file handle free for %1 ms").arg(waited);
    const QStringList unasked = QStringList{host} + m_waiting.mid(m_next);
    m_waiting.clear();
    m_next = 0;
    for (const QString& h : unasked)
        handleReply(h, why, 0, QByteArray());
}

void NetPrinterScan::requestGone()
{
    // The last request of the search is deleted: what its replies took goes
    // back to the system, not only to the heap.
#ifdef __GLIBC__
    if (--m_alive == 0)
        malloc_trim(0);
#else
    --m_alive;
#endif
}

void NetPrinterScan::start()
{
    ++m_generation;
    m_shortSince = -1;
    m_devices.clear();
    // Hosts an earlier scan has not asked yet: this one asks them again.
    m_requests -= waitingRequests();
    m_waiting.clear();
    m_next = 0;
    m_mostOpen = m_open;
    const QVector<QString> areas = m_source.areas ? m_source.areas() : QVector<QString>();
    for (const QString& area : areas)
        for (int n = 0; n <= 255; ++n)
            queue(area + QString::number(n));
    for (const QString& host : m_source.fixedHosts)
        queue(host);
    askWaiting();
}

void NetPrinterScan::handleReply(const QString& host, const QString& refused, int status, const QByteArray& body)
{
    if (!refused.isEmpty()) {
        qDebug() << "Discovery reply refused from" << host << refused;
        emit signal_reply_handled(false);
        return;
    }

    // Only a printer's own answer lists it: a redirect, a missing page or a
    // server error that happens to hold the model word is no printer.
    if (status < 200 || status > 299) {
        qDebug() << "Discovery reply with HTTP status" << status << "from" << host;
        emit signal_reply_handled(false);
        return;
    }

    QByteArray raw = body;
    const int nul = raw.indexOf('\0');
    if (nul >= 0)
        raw.truncate(nul);
    const QString text = QString::fromUtf8(raw);

    bool matched = false;
    if (text.contains(QLatin1String(modelWord))) {
        const QStringList fields = text.split(QLatin1Char('"'));
        if (fields.size() < 6) {
            qDebug() << "Printer reply without a name field ignored from" << host;
        } else {
            matched = true;
            // The body is the printer's text: escaped and capped in the pane.
            QString log = QStringLiteral("Http OK\r\n") + host + "\r\n" + ReplyLines::shown(text) + "\r\n";
            for (int i = 1; i <= 5; ++i)
                log += ReplyLines::shown(fields[i]) + "\r\n";
            emit signal_log(log);

            bool listed = false;
            for (const QString& entry : qAsConst(m_devices))
                if (entryAddress(entry) == host) {
                    listed = true;
                    break;
                }
            if (!listed)
                m_devices.append(cleanName(fields[5]) + QLatin1String("=>") + host);
            emit signal_dev_list(m_devices);
        }
    }
    emit signal_reply_handled(matched);
}
