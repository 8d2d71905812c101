/*
 * Makes up an endless series of resources with plausible names, sizes and hashes, without any real
 * content behind them. Each call to Next chooses one of three kinds, has the name built from the
 * word tables, draws a size in a range that suits the kind and adds a random hash. The generator
 * starts from a fixed seed and carries its state from call to call, so what a call returns depends
 * on how many came before it. Changing a table or the order of the draws therefore changes the
 * catalogue.
 */
#include "SampleCatalogue.h"

#include <QStringList>

#include <cmath>

namespace {

// The titles hold no spaces, so they can go into a video name as they are, whatever its separator.
const char* const kTitles[] = {
    "流浪地球",     "天空之城", "三体",         "红楼梦",   "西游记",   "功夫",           "英雄",       "让子弹飞",
    "霸王别姬",     "大话西游", "无间道",       "花样年华", "千与千寻", "龙猫",           "海上钢琴师", "阿甘正传",
    "肖申克的救赎", "教父",     "泰坦尼克号",   "盗梦空间", "星际穿越", "黑客帝国",       "蝙蝠侠",     "钢铁侠",
    "复仇者联盟",   "哈利波特", "指环王",       "卧虎藏龙", "甄嬛传",   "琅琊榜",         "武林外传",   "士兵突击",
    "亮剑",         "还珠格格", "射雕英雄传",   "天龙八部", "笑傲江湖", "倚天屠龙记",     "神雕侠侣",   "鹿鼎记",
    "水浒传",       "三国演义", "舌尖上的中国", "动物世界", "人与自然", "喜羊羊与灰太狼", "大闹天宫",   "哪吒闹海",
    "葫芦兄弟",     "黑猫警长"};
// Not a translation of the table above entry by entry: the two differ in length and order, and a
// video name picks from each on its own.
const char* const kLatinTitles[] = {"The Wandering Earth",
                                    "Castle in the Sky",
                                    "Kung Fu Hustle",
                                    "Hero",
                                    "Infernal Affairs",
                                    "In the Mood for Love",
                                    "Spirited Away",
                                    "My Neighbor Totoro",
                                    "Forrest Gump",
                                    "The Shawshank Redemption",
                                    "The Godfather",
                                    "Titanic",
                                    "Inception",
                                    "Interstellar",
                                    "The Matrix",
                                    "The Dark Knight",
                                    "Iron Man",
                                    "The Avengers",
                                    "Harry Potter",
                                    "The Lord of the Rings",
                                    "Crouching Tiger Hidden Dragon",
                                    "Farewell My Concubine",
                                    "Let the Bullets Fly",
                                    "A Chinese Odyssey",
                                    "Planet Earth",
                                    "Blue Planet",
                                    "Cosmos",
                                    "Friends",
                                    "Breaking Bad",
                                    "Sherlock"};
// Tags must stay free of spaces, since VideoName replaces spaces only in the Latin titles.
const char* const kVideoTags[] = {"1080p",    "720p",     "2160p", "BluRay", "WEB-DL",   "HDTV",      "x264",
                                  "x265",     "HEVC",     "AAC",   "DTS",    "REMUX",    "DVDRip",    "国语中字",
                                  "粤语中字", "双语字幕", "高清",  "超清",   "未删减版", "导演剪辑版"};
const char* const kVideoExtensions[] = {"mkv", "mp4", "avi", "rmvb", "wmv", "ts", "mov", "mpg", "rm", "vob"};
const char* const kSingers[] = {"周杰伦", "王菲",        "邓丽君", "张学友",          "刘德华",      "陈奕迅",
                                "孙燕姿", "林俊杰",      "蔡依林", "五月天",          "Beyond",      "Taylor Swift",
                                "Adele",  "The Beatles", "Queen",  "Michael Jackson", "Norah Jones", "Eagles"};
const char* const kSongs[] = {"晴天",
                              "七里香",
                              "稻香",
                              "红豆",
                              "传奇",
                              "月亮代表我的心",
                              "甜蜜蜜",
                              "吻别",
                              "忘情水",
                              "十年",
                              "遇见",
                              "江南",
                              "倔强",
                              "海阔天空",
                              "光辉岁月",
                              "Yesterday",
                              "Hey Jude",
                              "Bohemian Rhapsody",
                              "Billie Jean",
                              "Hotel California",
                              "Someone Like You",
                              "Love Story",
                              "Don't Know Why"};
const char* const kAlbums[] = {"精选集", "演唱会",        "无损音乐合集", "经典老歌",   "钢琴曲",     "古典音乐",
                               "轻音乐", "Greatest Hits", "Live Concert", "Collection", "Remastered", "Deluxe Edition"};
const char* const kMusicExtensions[] = {"mp3", "flac", "ape", "wma", "aac", "ogg", "m4a", "mid"};
// Some entries contain spaces, dots or "+", which reach the name unchanged. In "Ubuntu 12.04 LTS
// v2.5.iso" only what follows the last dot is the extension.
const char* const kThings[] = {"三体全集",
                               "鲁迅全集",
                               "围城",
                               "平凡的世界",
                               "小学数学教程",
                               "英语四级词汇",
                               "考研政治真题",
                               "Photoshop CS6 中文版",
                               "Office 2010 专业版",
                               "Windows 7 旗舰版",
                               "Ubuntu 12.04 LTS",
                               "红色警戒2 共和国之辉",
                               "仙剑奇侠传",
                               "魔兽争霸3",
                               "CAD 教程",
                               "Python Cookbook",
                               "C++ Primer",
                               "Linux Kernel Development",
                               "字体合集",
                               "壁纸合集",
                               "驱动精灵",
                               "Readme",
                               "Notes"};
const char* const kOtherExtensions[] = {"rar", "zip", "7z", "iso", "pdf", "epub", "txt", "exe", "chm", "doc"};

// The tables are plain char strings, so this file's literals must be compiled as UTF-8 for the
// Chinese names to come out right.
QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Every new object starts from the same seed, so Random gives it the same numbers in each run.
SampleCatalogue::SampleCatalogue() : state_(0x5155494C4C46454Eull)
{
}

// splitmix64: small, fast and the same on every platform.
std::uint64_t SampleCatalogue::Random()
{
    // The sum wraps at 2^64 by the rules of unsigned arithmetic, and as the step is odd, state_
    // passes through every 64-bit value before one returns. The lines below scramble only the copy
    // z; writing the result back to state_ would lose that property.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

QString SampleCatalogue::VideoName()
{
    // One separator serves the whole name: a dot, an underscore or a space.
    const char separator = "._ "[Below(3)];
    QStringList parts;
    parts << Q(Pick(kTitles));
    // Half of the names carry a Latin title too, its inner spaces replaced so that it matches the
    // rest: with a dot, "Iron Man" becomes "Iron.Man".
    if (Below(2) == 0)
        parts << Q(Pick(kLatinTitles)).replace(QLatin1Char(' '), QLatin1Char(separator));
    // A quarter of the names are episodes, numbered from 1 to 40.
    if (Below(4) == 0)
        parts << QStringLiteral("第%1集").arg(1 + Below(40));
    // Years run from 1950 to 2013, the same last year as in MusicName.
    parts << QString::number(1950 + Below(64));
    // The two picks are independent, so a name can carry the same tag twice.
    parts << Q(Pick(kVideoTags)) << Q(Pick(kVideoTags));
    // The extension follows a dot even where the separator is an underscore or a space.
    return parts.join(QLatin1Char(separator)) + QLatin1Char('.') + Q(Pick(kVideoExtensions));
}

QString SampleCatalogue::MusicName()
{
    QString name = Q(Pick(kSingers)) + QStringLiteral(" - ");
    // One name in three has an album in place of a song. Only the chosen branch makes a pick.
    name += Below(3) == 0 ? Q(Pick(kAlbums)) : Q(Pick(kSongs));
    if (Below(3) == 0)
        name += QStringLiteral(" (%1)").arg(1970 + Below(44));
    return name + QLatin1Char('.') + Q(Pick(kMusicExtensions));
}

QString SampleCatalogue::OtherName()
{
    QString name = Q(Pick(kThings));
    // Half of the names get a version from v1.0 to v9.9. Each arg() fills the lowest place marker
    // left, so the first number goes before the dot and the second after it.
    if (Below(2) == 0)
        name += QStringLiteral(" v%1.%2").arg(1 + Below(9)).arg(Below(10));
    return name + QLatin1Char('.') + Q(Pick(kOtherExtensions));
}

SampleResource SampleCatalogue::Next()
{
    // Raised before its use in the hash below, once per resource whatever its kind.
    ++serial_;
    SampleResource r;
    // Of the ten values, 0 to 4 give a video, 5 to 7 music, and 8 and 9 something else: 50, 30 and
    // 20 percent.
    const std::uint64_t kind = Below(10);
    // Sizes: video 50 MB to 8 GB, music 500 KB to 60 MB, others log-uniform from 1 byte to 4 GB.
    if (kind < 5) {
        r.name = VideoName();
        // The smallest size is added to the draw, so the largest is 8,049,999,999 bytes, which
        // needs 64 bits.
        r.size = static_cast<std::int64_t>(50'000'000 + Below(8'000'000'000ull));
    } else if (kind < 8) {
        r.name = MusicName();
        r.size = static_cast<std::int64_t>(500'000 + Below(60'000'000));
    } else {
        r.name = OtherName();
        // The exponent is uniform from 0 to just under 32, so each doubling of size is equally
        // likely and small files are as common as huge ones. A draw of 500,000 gives 0.5 * 32 =
        // 16, thus 65,536 bytes; a draw of 0 gives 1 byte, so no size is zero.
        const double exponent = static_cast<double>(Below(1'000'000)) / 1'000'000.0 * 32.0;
        r.size = static_cast<std::int64_t>(std::pow(2.0, exponent));
    }
    static const char* hex = "0123456789ABCDEF";
    // The two draws are made in this order, a before b; swapping them would change every hash. The
    // hash has no relation to the name or size.
    const std::uint64_t a = Random() ^ serial_, b = Random();
    // The highest four bits come first: the shift goes from 60 down to 0, giving 16 upper-case
    // digits, and b adds the other 16 of the 32.
    for (int i = 0; i < 16; ++i)
        r.hashHex += hex[(a >> (60 - 4 * i)) & 15];
    for (int i = 0; i < 16; ++i)
        r.hashHex += hex[(b >> (60 - 4 * i)) & 15];
    return r;
}
