/*
 * Parses one HTTP/1.1 request from bytes fed in as they arrive. feed() collects head bytes in
 * m_buffer until the blank line and checks the request line and head sizes on every chunk.
 * parseHead() then fills m_request and decides from Content-Length whether a body follows, and
 * takeBody() appends body bytes until that length is reached. Every broken rule goes through
 * refuse(), which records status and reason and moves to Refused. In Complete or Refused, later
 * bytes are ignored.
 */
#include "HttpRequestReader.h"

#include <algorithm>

namespace tqc {

namespace {

const QByteArray HeadEnd = QByteArrayLiteral("\r\n\r\n");

// Rejects empty text, spaces, control bytes, bytes from 127 up (whether char is signed or not) and
// the separator characters, so a name like "Content Length" fails.
bool isToken(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c <= ' ' || c >= 127 || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    return true;
}

} // namespace

QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key == name)
            return value;
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& name) const {
    return std::any_of(headers.cbegin(), headers.cend(),
                       [&name](const auto& pair) { return pair.first == name; });
}

HttpRequestReader::HttpRequestReader(const HttpLimits& limits)
    : m_limits(limits) {}

HttpRequestReader::State HttpRequestReader::feed(const QByteArray& bytes) {
    if (m_state == State::ReadingBody)
        return takeBody(bytes);
    if (m_state != State::ReadingHead)
        return m_state;
    // Only the bytes that can still belong to the head are kept.
    const qsizetype searchFrom = std::max<qsizetype>(0, m_buffer.size() - 3);
    m_buffer += bytes;
    // Searching from three bytes before the old end finds a "\r\n\r\n" split across two chunks,
    // e.g. "\r\n" at the end of one and "\r\n" at the start of the next.
    const qsizetype end = m_buffer.indexOf(HeadEnd, searchFrom);
    if (!m_requestLineEnded) {
        const qsizetype lineEnd = m_buffer.indexOf("\r\n", searchFrom);
        // Until its CRLF arrives the whole buffer counts as the request line, so an endless first
        // line is refused with 414 once it passes the limit; after it has ended this check is
        // skipped.
        if ((lineEnd < 0 ? m_buffer.size() : lineEnd) > m_limits.requestLineBytes)
            return refuse(414, "request line too long");
        m_requestLineEnded = lineEnd >= 0;
    }
    if ((end < 0 ? m_buffer.size() : end + HeadEnd.size()) > m_limits.headBytes)
        return refuse(431, "request head too large");
    if (end < 0)
        return m_state;
    const QByteArray rest = m_buffer.mid(end + HeadEnd.size());
    const QByteArray head = m_buffer.left(end);
    m_buffer.clear();
    // Without Content-Length parseHead returns Complete, and any bytes after the head are dropped.
    if (parseHead(head) != State::ReadingBody)
        return m_state;
    return takeBody(rest);
}

bool HttpRequestReader::awaitsContinue() const {
    return m_state == State::ReadingBody &&
           m_request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0;
}

HttpRequestReader::State HttpRequestReader::refuse(int status, const QByteArray& reason) {
    m_refusalStatus = status;
    m_refusalReason = reason;
    m_buffer.clear();
    return m_state = State::Refused;
}

HttpRequestReader::State HttpRequestReader::parseHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> parts =
        lines.first().chopped(lines.first().endsWith('\r') ? 1 : 0).split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/') ||
        !parts[2].startsWith("HTTP/1."))
        return refuse(400, "malformed request line");
    m_request.method = parts[0];
    m_request.target = parts[1];
    m_request.version = parts[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // A folded continuation line or a name with blanks is how requests get smuggled.
        if (colon <= 0 || !isToken(line.left(colon)))
            return refuse(400, "malformed header line");
        m_request.headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
    }
    // Any Transfer-Encoding header is refused with 411, whatever its value, since only
    // Content-Length bodies are read.
    if (m_request.hasHeader("transfer-encoding"))
        return refuse(411, "send the body with a Content-Length");
    QByteArray length;
    for (const auto& [name, value] : m_request.headers) {
        if (name != "content-length")
            continue;
        // Repeated Content-Length headers pass only when their texts match exactly; "5" and "05"
        // conflict.
        if (!length.isNull() && length != value)
            return refuse(400, "conflicting Content-Length");
        length = value;
    }
    if (length.isNull())
        return m_state = State::Complete;
    // Digits only, so signs and blanks fail; a value too large for qlonglong makes toLongLong
    // clear ok.
    bool ok = !length.isEmpty() && std::all_of(length.cbegin(), length.cend(),
                                               [](char c) { return c >= '0' && c <= '9'; });
    const qlonglong size = ok ? length.toLongLong(&ok) : 0;
    if (!ok)
        return refuse(400, "malformed Content-Length");
    if (size > m_limits.bodyBytes)
        return refuse(413, "request body too large");
    m_bodyLength = qsizetype(size);
    return m_state = State::ReadingBody;
}

HttpRequestReader::State HttpRequestReader::takeBody(const QByteArray& bytes) {
    // left() takes at most the missing count, so bytes past the announced length are dropped; a
    // Content-Length of 0 completes here at once.
    m_request.body += bytes.left(m_bodyLength - m_request.body.size());
    if (m_request.body.size() == m_bodyLength)
        m_state = State::Complete;
    return m_state;
}

} // namespace tqc
