#pragma once
// Compact renderings of a parse, so that cases can be written as one line each.
#include "html/TclHtmlParser.h"

#include <QString>
#include <ostream>
#include <string>

// One token per tag, separated by spaces:
//   element  E<name|source>@pos^owner     text  T"text"@pos^owner     closing record  C</name>@pos^owner
// owner is the owner's index in Tags, or - for none.
std::string DescribeTags(TclHtmlParser& parser);

// "name=value@pos" per attribute of the tag, separated by spaces.
std::string DescribeAttributes(const TclHtmlTag& tag);

// Indices in Tags of a list's entries, as "[1,2,3]".
std::string DescribeList(TclHtmlParser& parser, const TclHtmlTagList& list);

// Parses html with the method and closing-record option.
void ParseWith(TclHtmlParser& parser, const QString& html, TclHtmlParseMethod method, bool closing = false);

// gtest prints std::string cases readably.
std::string Utf8(const QString& text);

// The method's name, as the cases write it (pmAll, pmTagsOnly, pmTextOnly).
void PrintTo(TclHtmlParseMethod method, std::ostream* os);
