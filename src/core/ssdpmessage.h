#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <optional>

// SSDP, the discovery half of UPnP: the M-SEARCH request MERIDO sends and the answers devices
// send back (HTTP headers over UDP).

inline constexpr char SsdpDefaultAddress[] = "239.255.255.250";
inline constexpr quint16 SsdpDefaultPort = 1900;
// The two kinds of device a receiver answers for.
inline constexpr char SsdpRootDeviceTarget[] = "upnp:rootdevice";
inline constexpr char SsdpMediaRendererTarget[] = "urn:schemas-upnp-org:device:MediaRenderer:1";
// A search answer is a handful of short headers; anything bigger is not one.
inline constexpr qsizetype SsdpMaxReplyBytes = 8192;

struct SsdpReply {
    QUrl location;            // where the device description lives; always an http URL
    QByteArray searchTarget;  // the ST header, empty when missing
};

// Reads one answer datagram: "HTTP/1.x 200" status line, then "Name: value" header lines ended
// by CRLF (a bare LF is taken too) up to an empty line. Nothing is returned for anything else:
// another status, a line that is not a header, a missing or repeated LOCATION, a LOCATION that is
// not an absolute http URL with a host, or a datagram larger than SsdpMaxReplyBytes.
std::optional<SsdpReply> parseSsdpReply(QByteArrayView datagram);

// True for an IPv4 address in dotted form ("192.0.2.1"); what a search target must be.
bool isDottedIpv4Address(const QString& text);
// The address a dotted IPv4 text names, in host byte order; nothing for any other text.
std::optional<quint32> dottedIpv4Address(const QString& text);
// The dotted form of an IPv4 address given in host byte order.
QString dottedIpv4Text(quint32 address);
