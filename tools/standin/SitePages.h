#pragma once
// The HTML pages of the resource site and the forum, in UTF-8.
#include "Catalogue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The result table's opening tag; the client recognises result tables by exactly this source.
inline constexpr const char* kResultTableTag =
    "<table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" cellpadding=\"0\" "
    "cellspacing=\"0\">";

inline constexpr int kResultsPerPage = 10;

// "文件大小：" with the size in the units the site shows: "512 Bytes", "12.34 KB",
// "1,023.50 MB" (a thousands comma when the whole part has four digits), "1.00 GB".
std::string SizePhrase(std::int64_t bytes);

std::string HtmlEscape(std::string_view text);

// The address of a resource's detail page, relative to the site root.
std::string DetailPath(std::int64_t id);

// One page of results: one result table, one resource per cell, each cell with the link to the
// detail page (link text: the name) and the size phrase. A page without results has no result
// table. hasNext adds a link to the following page.
std::string ResultPageHtml(const std::string& keywords, int page, const std::vector<Resource>& results, bool hasNext);
std::string DetailPageHtml(const Resource& resource);
std::string RegisterPageHtml();
std::string ForumLoginPageHtml();
std::string NotFoundPageHtml(std::string_view what);
