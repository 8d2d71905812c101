#pragma once
// Reading a resource's detail page on the resource site: where it is, and its ed2k link.
#include <QString>

// The address to fetch for a result's detail-page link: character references decoded, then
// resolved against siteRoot (scheme and host, no trailing "/") when relative. Empty when the
// link is empty or leads anywhere but http or https.
QString DetailPageUrl(const QString& searchUrl, const QString& siteRoot);

// The first ed2k link of the page: the first "a" element whose href starts with "ed2k://"
// (ASCII letters in any case), or whose link text does; character references decoded. Empty
// when the page has none.
QString FindEd2kLink(const QString& pageHtml);

// "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and numeric references ("&#38;", "&#x26;")
// replaced by their characters; anything else is kept as it stands.
QString DecodeCharacterReferences(const QString& text);
