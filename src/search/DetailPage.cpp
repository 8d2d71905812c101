/*
 * Turns a result's link into an address to fetch, and picks the ed2k link out of a page's HTML.
 * Both jobs pass their text through DecodeCharacterReferences before judging it, since text taken
 * from HTML may still hold its "&" in written-out form. An empty string is the answer when no
 * usable address or link is found.
 */
#include "search/DetailPage.h"

#include "html/TclHtmlParser.h"

#include <QUrl>

namespace {

const QString kEd2kScheme = QStringLiteral("ed2k://");

bool IsEd2kLink(const QString& text)
{
    return text.startsWith(kEd2kScheme, Qt::CaseInsensitive);
}

// The character of a reference's name or number (without "&" and ";"); none when unknown.
bool ReferencedCharacter(QStringView name, QString& out)
{
    static const struct {
        const char16_t* name;
        char16_t character;
    } kNamed[] = {{u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}};
    for (const auto& entry : kNamed) {
        if (name.compare(QStringView(entry.name), Qt::CaseInsensitive) == 0) {
            out = QChar(entry.character);
            return true;
        }
    }
    // A number needs "#" and at least one more character, which also makes name[1] readable. "#38"
    // is read as decimal and "#x26" as hexadecimal, both giving "&".
    if (name.size() < 2 || name[0] != u'#')
        return false;
    bool ok = false;
    const uint code = (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
    // Zero, values past the last Unicode code point and lone surrogate halves are not characters,
    // so such a reference stays as text.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    const char32_t c = code;
    out = QString::fromUcs4(&c, 1);
    return true;
}

} // namespace

QString DecodeCharacterReferences(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'), i);
        if (amp < 0)
            break;
        out += QStringView(text).mid(i, amp - i);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), amp + 1);
        QString character;
        // References are short; a far ";" belongs to something else.
        if (semi > amp + 1 && semi - amp <= 10
            && ReferencedCharacter(QStringView(text).mid(amp + 1, semi - amp - 1), character)) {
            out += character;
            // Going on after the ";" means text is decoded once only: "&amp;lt;" becomes "&lt;",
            // not "<".
            i = semi + 1;
        } else {
            out += QLatin1Char('&');
            // Only the "&" is passed over, so in "&&amp;" the second one still gets its turn.
            i = amp + 1;
        }
    }
    out += QStringView(text).mid(i);
    return out;
}

QString DetailPageUrl(const QString& searchUrl, const QString& siteRoot)
{
    const QString link = DecodeCharacterReferences(searchUrl).trimmed();
    if (link.isEmpty())
        return QString();
    // The added "/" gives the base a root path, so "item?a=1" resolves to "/item?a=1" on the site;
    // a link with its own scheme replaces the base altogether.
    const QUrl resolved = QUrl(siteRoot + QLatin1Char('/')).resolved(QUrl(link));
    // Only web pages are fetched or opened: a result link never makes the client read a local
    // file or hand anything else to the desktop.
    const QString scheme = resolved.scheme().toLower();
    if (!resolved.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || resolved.host().isEmpty())
        return QString();
    return resolved.toString(QUrl::FullyEncoded);
}

QString FindEd2kLink(const QString& pageHtml)
{
    TclHtmlParser parser;
    parser.Parse(pageHtml);
    // Within each link the href is tried before the text, so an earlier link's text wins over a
    // later link's href.
    for (int i = 0; i < parser.Links().Count(); ++i) {
        const TclHtmlLink* link = parser.Links().Items(i);
        const QString href = DecodeCharacterReferences(link->Href()).trimmed();
        if (IsEd2kLink(href))
            return href;
        const QString text = DecodeCharacterReferences(link->LinkText());
        if (IsEd2kLink(text))
            return text;
    }
    return QString();
}
