#include "serial/rs232.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSerialPort>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>

#include "serial/comports.h"

namespace {

// One open port. The input queue is ours, not QSerialPort's, so that the event character
// can be spotted as bytes arrive while they stay waiting for ComRd.
struct ComPort {
    QSerialPort* serial = nullptr;
    QByteArray inQueue;
    int inQueueLimit = 0;
    int eventMask = 0;
    int eventCharacter = -1;
    ComCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
    bool lost = false;
};

std::map<int, ComPort> openPorts;

constexpr std::array kParities = {QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity,
                                  QSerialPort::MarkParity, QSerialPort::SpaceParity};
constexpr int kMinDataBits = 5;
constexpr int kMaxDataBits = 8;
constexpr int kMinQueueSize = 1;

ComPort* findPort(int port)
{
    const auto it = openPorts.find(port);
    return it == openPorts.end() ? nullptr : &it->second;
}

// The open port, or null when it is closed or has been lost.
ComPort* livePort(int port)
{
    ComPort* p = findPort(port);
    return (p && !p->lost) ? p : nullptr;
}

// Queues bytes, keeping the newest when the queue is over its limit: dropping the newest
// would lose the event character that makes anybody drain the queue.
void enqueue(ComPort& p, QByteArrayView bytes)
{
    p.inQueue.append(bytes);
    if (p.inQueue.size() > p.inQueueLimit) p.inQueue.remove(0, p.inQueue.size() - p.inQueueLimit);
}

void onReadyRead(int port, QSerialPort* serial)
{
    ComPort* p = livePort(port);
    if (!p || p->serial != serial) return;
    const QByteArray fresh = serial->readAll();
    const bool notify = (p->eventMask & LWRS_RXFLAG) && p->callback && p->eventCharacter >= 0;
    qsizetype from = 0;
    // The callback comes after each event character, before any byte behind it is queued:
    // bytes behind it could push it out of a full queue, and the reader that the callback
    // wakes would then miss it.
    for (qsizetype at; notify && (at = fresh.indexOf(static_cast<char>(p->eventCharacter), from)) >= 0;) {
        enqueue(*p, QByteArrayView(fresh).sliced(from, at + 1 - from));
        from = at + 1;
        p->callback(port, LWRS_RXFLAG, p->callbackData);
        // The callback may have closed the port.
        p = livePort(port);
        if (!p || p->serial != serial) return;
    }
    enqueue(*p, QByteArrayView(fresh).sliced(from));
}

// Errors after which the device delivers nothing more: a pulled adapter, or a pty whose
// other side closed (reads then fail at once, and the port would be signalled forever).
bool isDeviceGone(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError || error == QSerialPort::WriteError;
}

void onError(int port, QSerialPort* serial, QSerialPort::SerialPortError error)
{
    ComPort* p = livePort(port);
    if (!p || p->serial != serial || !isDeviceGone(error)) return;
    p->lost = true;
    p->inQueue.clear();
    serial->close();
    // Reported from the event loop, not from inside QSerialPort's own signal, so that the
    // callback may close the port.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [port, serial] {
            ComPort* q = findPort(port);
            if (q && q->serial == serial && q->lost && q->callback) q->callback(port, LWRS_PORT_LOST, q->callbackData);
        },
        Qt::QueuedConnection);
}

}  // namespace

std::string ComDeviceName(int port)
{
    if (port < 1 || port > kHighestComPort) return {};
    if (std::string named = ComEnvironmentDevice(port); !named.empty()) return named;
    if (std::string assigned = ComAssignedDevice(port); !assigned.empty()) return assigned;
    return "/dev/ttyS" + std::to_string(port - 1);
}

int OpenComConfig(int port, const char* deviceName, long baudRate, int parity, int dataBits, int stopBits,
                  int inputQueueSize, int)
{
    if (port < 1 || port > kHighestComPort) return RS232_ERR_BAD_PORT;
    if (parity < 0 || parity >= static_cast<int>(kParities.size()) || dataBits < kMinDataBits ||
        dataBits > kMaxDataBits || (stopBits != 1 && stopBits != 2) || baudRate <= 0)
        return RS232_ERR_SETTING;
    // QSerialPort needs the event loop of a Qt application to deliver anything.
    if (!QCoreApplication::instance()) return RS232_ERR_OPEN;
    if (findPort(port)) CloseCom(port);

    const std::string path = (deviceName && *deviceName) ? std::string(deviceName) : ComDeviceName(port);
    auto* serial = new QSerialPort();
    serial->setPortName(QString::fromStdString(path));
    serial->setBaudRate(static_cast<qint32>(baudRate));
    serial->setDataBits(static_cast<QSerialPort::DataBits>(dataBits));
    serial->setParity(kParities[static_cast<std::size_t>(parity)]);
    serial->setStopBits(stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    serial->setFlowControl(QSerialPort::NoFlowControl);
    if (!serial->open(QIODevice::ReadWrite)) {
        delete serial;
        return RS232_ERR_OPEN;
    }

    ComPort& p = openPorts[port];
    p = ComPort{};
    p.serial = serial;
    p.inQueueLimit = inputQueueSize < kMinQueueSize ? kMinQueueSize : inputQueueSize;
    QObject::connect(serial, &QSerialPort::readyRead, serial, [port, serial] { onReadyRead(port, serial); });
    QObject::connect(serial, &QSerialPort::errorOccurred, serial,
                     [port, serial](QSerialPort::SerialPortError error) { onError(port, serial, error); });
    return 0;
}

int InstallComCallback(int port, int eventMask, int, int eventCharacter, ComCallbackPtr callback, void* callbackData)
{
    ComPort* p = findPort(port);
    if (!p) return RS232_ERR_BAD_PORT;
    p->eventMask = eventMask;
    p->eventCharacter = eventCharacter & 0xFF;
    p->callback = callback;
    p->callbackData = callbackData;
    return 0;
}

int GetInQLen(int port)
{
    const ComPort* p = livePort(port);
    return p ? static_cast<int>(p->inQueue.size()) : RS232_ERR_BAD_PORT;
}

int ComRd(int port, std::uint8_t* buffer, std::size_t count)
{
    ComPort* p = livePort(port);
    if (!p) return RS232_ERR_BAD_PORT;
    if (!buffer) return 0;
    const auto n = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(p->inQueue.size())));
    std::memcpy(buffer, p->inQueue.constData(), static_cast<std::size_t>(n));
    p->inQueue.remove(0, n);
    return n;
}

int ComWrt(int port, const std::uint8_t* buffer, std::size_t count)
{
    ComPort* p = livePort(port);
    if (!p) return RS232_ERR_BAD_PORT;
    if (!buffer || count == 0) return 0;
    const qint64 queued = p->serial->write(reinterpret_cast<const char*>(buffer), static_cast<qint64>(count));
    if (queued < 0) return RS232_ERR_WRITE;
    // Start sending now rather than on the next turn of the event loop, as a driver's output
    // queue would; whatever the device cannot take yet follows from the event loop.
    p->serial->flush();
    return static_cast<int>(queued);
}

int FlushInQ(int port)
{
    ComPort* p = livePort(port);
    if (!p) return RS232_ERR_BAD_PORT;
    p->inQueue.clear();
    p->serial->clear(QSerialPort::Input);
    return 0;
}

int FlushOutQ(int port)
{
    ComPort* p = livePort(port);
    if (!p) return RS232_ERR_BAD_PORT;
    p->serial->clear(QSerialPort::Output);
    return 0;
}

int CloseCom(int port)
{
    const auto it = openPorts.find(port);
    if (it == openPorts.end()) return RS232_ERR_BAD_PORT;
    QSerialPort* serial = it->second.serial;
    openPorts.erase(it);
    QObject::disconnect(serial, nullptr, nullptr, nullptr);
    if (serial->isOpen()) serial->close();
    // The close may come from inside one of the port's own signals.
    serial->deleteLater();
    return 0;
}
