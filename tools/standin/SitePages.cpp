#include "SitePages.h"

#include <cctype>
#include <charconv>

namespace {

std::string PageStart(std::string_view title)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title)
           + "</title></head>\n<body>\n";
}

const char* kPageEnd = "</body></html>\n";

// The part of a query value that keeps "+" for spaces and escapes everything but letters and
// digits, for links back to the site.
std::string QueryEscape(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string WithThousandsComma(const std::string& number)
{
    const size_t dot = number.find('.');
    const size_t whole = dot == std::string::npos ? number.size() : dot;
    if (whole < 4)
        return number;
    return number.substr(0, whole - 3) + "," + number.substr(whole - 3);
}

} // namespace

std::string SizePhrase(std::int64_t bytes)
{
    static const struct {
        std::int64_t factor;
        const char* unit;
    } units[] = {{1ll << 40, "TB"}, {1ll << 30, "GB"}, {1ll << 20, "MB"}, {1ll << 10, "KB"}};
    std::string phrase = "文件大小：";
    for (const auto& u : units) {
        if (bytes >= u.factor) {
            // to_chars: two decimals with a full stop whatever the process locale says.
            char number[64];
            const auto end =
                std::to_chars(number, number + sizeof number,
                              static_cast<double>(bytes) / static_cast<double>(u.factor), std::chars_format::fixed, 2);
            return phrase + WithThousandsComma(std::string(number, end.ptr)) + " " + u.unit;
        }
    }
    return phrase + std::to_string(bytes) + " Bytes";
}

std::string HtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string DetailPath(std::int64_t id)
{
    return "/d/" + std::to_string(id) + ".html";
}

std::string ResultPageHtml(const std::string& keywords, int page, const std::vector<Resource>& results, bool hasNext)
{
    std::string html = PageStart(keywords + " - 搜索结果");
    html +=
        "<div class=\"search\"><form action=\"/s.php\" method=\"get\"><input type=\"text\" name=\"w\" value=\""
        + HtmlEscape(keywords)
        + "\"><input type=\"hidden\" name=\"order\" value=\"0\"><input type=\"submit\" value=\"搜索\"></form></div>\n";
    if (results.empty()) {
        html += "<p class=\"empty\">没有找到相关资源</p>\n";
    } else {
        html += kResultTableTag;
        html += "\n";
        for (const Resource& r : results) {
            html += "<tr><td><a href=\"" + DetailPath(r.id) + "\" target=\"_blank\">" + HtmlEscape(r.name)
                    + "</a><br><span class=\"size\">" + SizePhrase(r.size) + "</span></td></tr>\n";
        }
        html += "</table>\n";
    }
    html += "<div class=\"pages\">第" + std::to_string(page) + "页";
    const std::string base = "/s.php?w=" + QueryEscape(keywords) + "&amp;order=0&amp;page=";
    if (page > 1)
        html += " <a href=\"" + base + std::to_string(page - 1) + "\">上一页</a>";
    if (hasNext)
        html += " <a href=\"" + base + std::to_string(page + 1) + "\">下一页</a>";
    html += "</div>\n";
    return html + kPageEnd;
}

std::string DetailPageHtml(const Resource& resource)
{
    std::string html = PageStart(resource.name);
    html += "<h1>" + HtmlEscape(resource.name) + "</h1>\n";
    html += "<p class=\"size\">" + SizePhrase(resource.size) + "</p>\n";
    html += "<p class=\"link\">下载地址：<a href=\"" + HtmlEscape(resource.ed2k) + "\">" + HtmlEscape(resource.ed2k)
            + "</a></p>\n";
    return html + kPageEnd;
}

std::string RegisterPageHtml()
{
    return PageStart("注册")
           + "<h1>注册新用户</h1>\n<p>这是本地演示服务器。账户由管理员在服务器上用命令 "
             "<code>quillfen-standin adduser DIR NAME</code> 创建（密码从标准输入读取）。</p>\n"
           + kPageEnd;
}

std::string ForumLoginPageHtml()
{
    return PageStart("登录")
           + "<h1>论坛登录</h1>\n<p>这是本地演示服务器。忘记密码时，请管理员用命令 "
             "<code>quillfen-standin adduser DIR NAME</code> 为该账户设置新密码。</p>\n"
           + kPageEnd;
}

std::string NotFoundPageHtml(std::string_view what)
{
    return PageStart("404") + "<h1>404</h1>\n<p>" + HtmlEscape(what) + "</p>\n" + kPageEnd;
}
