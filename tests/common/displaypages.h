#pragma once
// Pages of the receiver's network display as the receiver sends them: a title row, then eight
// rows that each start with the attribute byte (bit 3: the cursor is on this row).
#include <QByteArray>
#include <QList>

inline QByteArray page(const QByteArray& title, const QList<QByteArray>& rows) {
    QByteArray bytes = "NSE0" + title + "\r";
    for (int i = 0; i < 8; ++i) {
        bytes += "NSE" + QByteArray::number(i + 1) + rows.value(i, "\x01") + "\r";
    }
    return bytes;
}

// The receiver's top menu, its cursor (attribute byte 9) on "Internet Radio".
inline const QList<QByteArray> TopMenu = {"\x09Internet Radio", "\x01Media Server", "\x01USB",
                                          "\x01"
                                          "Favorites"};
