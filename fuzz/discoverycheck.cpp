/*
 * Runs one input through the search-answer reader and the device-description reader, and reports
 * the first broken rule as text. What the readers accepted is judged by tests that need little
 * parsing of their own, such as a plain count of LOCATION lines. A refusal is not questioned, so
 * an input that neither reader accepts yields an empty text. Both readers run twice on the same
 * bytes, which exposes a result that depends on leftover state.
 */
#include "discoverycheck.h"

#include "devicedescription.h"
#include "ssdpmessage.h"

#include <QList>

namespace {

// The header lines before the first empty line, counted without the reader under test.
int locationHeaders(QByteArrayView input) {
    int count = 0;
    const QList<QByteArray> lines = input.toByteArray().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        if (line.isEmpty()) {
            break;
        }
        const qsizetype colon = line.indexOf(':');
        // The name must fill everything before the colon, so "Location: x" counts and "X-Location:
        // x" does not.
        if (colon >= 0 && line.left(colon).compare("location", Qt::CaseInsensitive) == 0) {
            ++count;
        }
    }
    return count;
}

// An empty field passes all three tests, so a field that must be present needs its own check in
// the caller.
QString fieldProblem(const char* name, const QString& field) {
    if (field.size() > DeviceFieldMaxChars) {
        return QStringLiteral("%1 longer than the limit").arg(QLatin1String(name));
    }
    if (field != field.trimmed() || field.contains(QStringLiteral("  "))) {
        return QStringLiteral("%1 not trimmed to single blanks: \"%2\"")
            .arg(QLatin1String(name), field);
    }
    // Catches what the blank test above lets through inside a text: a tab, a line break or a
    // no-break space between two words.
    for (const QChar c : field) {
        if (c.category() == QChar::Other_Control || (c.isSpace() && c != u' ')) {
            return QStringLiteral("%1 holds a control character").arg(QLatin1String(name));
        }
    }
    return {};
}

}  // namespace

QString checkDiscoveryInput(QByteArrayView input) {
    const std::optional<SsdpReply> reply = parseSsdpReply(input);
    if (reply) {
        if (!(input.startsWith("HTTP/1.1 200") || input.startsWith("HTTP/1.0 200"))) {
            return QStringLiteral("answer taken without a 200 status line");
        }
        if (input.size() > SsdpMaxReplyBytes) {
            return QStringLiteral("oversized answer taken");
        }
        if (locationHeaders(input) != 1) {
            return QStringLiteral("answer taken with %1 LOCATION headers")
                .arg(locationHeaders(input));
        }
        if (reply->location.scheme() != QLatin1String("http") || reply->location.host().isEmpty()) {
            return QStringLiteral("LOCATION not an http URL with a host: ") +
                   reply->location.toString();
        }
    }
    const std::optional<SsdpReply> again = parseSsdpReply(input);
    // Presence is compared first, so again is dereferenced only when both readings hold a value.
    if (again.has_value() != reply.has_value() || (reply && again->location != reply->location)) {
        return QStringLiteral("answer read differently the second time");
    }

    const std::optional<DeviceDescription> description = parseDeviceDescription(input);
    if (description) {
        if (description->manufacturer.isEmpty()) {
            return QStringLiteral("description taken without a manufacturer");
        }
        // The pairs hold pointers, so the texts are not copied into the list.
        for (const auto& [name, field] : {std::pair{"friendlyName", &description->friendlyName},
                                          std::pair{"manufacturer", &description->manufacturer},
                                          std::pair{"modelName", &description->modelName}}) {
            const QString problem = fieldProblem(name, *field);
            if (!problem.isEmpty()) {
                return problem;
            }
        }
        if (!input.toByteArray().contains("device")) {
            return QStringLiteral("description taken without a device element");
        }
    }
    const std::optional<DeviceDescription> twice = parseDeviceDescription(input);
    // As above, the fields are compared only once both readings are known to agree on presence.
    if (twice.has_value() != description.has_value() ||
        (description && (twice->friendlyName != description->friendlyName ||
                         twice->manufacturer != description->manufacturer ||
                         twice->modelName != description->modelName))) {
        return QStringLiteral("description read differently the second time");
    }
    return {};
}
