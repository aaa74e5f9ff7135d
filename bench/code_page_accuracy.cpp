// How often the code page of single-byte tag texts is found: a labelled set of short titles,
// performers and albums, each file's texts encoded by iconv into every code page that can hold
// them, judged by DetectCodePage, and (when the build found them) by enca, uchardet and ICU's
// detector for comparison. Prints one line per code page and detector; run by hand
// (build-dir/bench/code_page_accuracy). "worse" counts the files our verdict shows wrongly
// where the display rule alone (UTF-8, else Windows-1251) showed them right.
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "iconv_text.h"
#include "metadata/code_page_detector.h"
#include "metadata/tag_text.h"

#ifdef MP3SKELNO_HAVE_ENCA
#include <enca.h>
#endif
#ifdef MP3SKELNO_HAVE_UCHARDET
#include <uchardet.h>
#endif
#ifdef MP3SKELNO_HAVE_ICU
#include <unicode/ucsdet.h>
#endif

namespace mp3skelno::bench {
namespace {

using TFile = std::vector<std::string>;  // title, performer, album (UTF-8)

// Each row needs all its texts, because the title-only run reads index 0 alone and the whole-file
// run reads every entry. The strings are the expected result as well as the input: what is decoded
// later is compared with them byte for byte, so they must stay UTF-8.
const std::vector<TFile> kRussianFiles = {
    {"Кино", "Группа крови", "Группа крови"},
    {"Звезда по имени Солнце", "Кино", "Звезда по имени Солнце"},
    {"Скованные одной цепью", "Наутилус Помпилиус", "Разлука"},
    {"Утекай", "Мумий Тролль", "Морская"},
    {"Выхода нет", "Сплин", "Новые люди"},
    {"Хочешь?", "Земфира", "Прости меня моя любовь"},
    {"Осень", "ДДТ", "Актриса весна"},
    {"Аргентина - Ямайка 5:0", "Чайф", "Шекогали"},
    {"Комбат", "Любэ", "Комбат"},
    {"Египтянин", "Пикник", "Египтянин"},
    {"Тихий огонёк", "Високосный год", "Тихий огонёк моей души"},
    {"Полковнику никто не пишет", "Би-2", "Би-2"},
    {"Город золотой", "Аквариум", "Десять стрел"},
    {"Поворот", "Машина времени", "Лучшие песни"},
    {"Беспечный ангел", "Ария", "Химера"},
    {"Кукла колдуна", "Король и шут", "Акустический альбом"},
    {"Как на войне", "Агата Кристи", "Позорная звезда"},
    {"Моя мама", "Ленинград", "Пуля"},
    {"Трасса Е95", "Алиса", "Шабаш"},
    {"Я свободен", "Кипелов", "Смутное время"},
    {"Я хочу быть с тобой", "Наутилус Помпилиус", "Князь тишины"},
    {"Кукушка", "Кино", "Черный альбом"},
    {"Пачка сигарет", "Кино", "Звезда по имени Солнце"},
    {"Владимирский централ", "Михаил Круг", "Мадам"},
    {"Кони привередливые", "Владимир Высоцкий", "Песни"},
    {"Песенка об Арбате", "Булат Окуджава", "Избранное"},
    {"Миллион алых роз", "Алла Пугачёва", "Лучшее"},
    {"Прекрасное далёко", "Детский хор", "Гостья из будущего"},
    {"Подмосковные вечера", "Владимир Трошин", "Старые песни о главном"},
    {"Ой, то не вечер", "Мельница", "Перекрёстки"},
    {"Районы-кварталы", "Звери", "Районы-кварталы"},
    {"Зима", "Ночные снайперы", "Цунами"},
    {"Мы ждём перемен", "Кино", "Последний герой"},
    {"Катюша", "Хор Александрова", "Песни войны"},
    {"Ветер", "Калинов мост", "Оттепель"},
    {"Вечно молодой", "Смысловые галлюцинации", "Брат 2"},
    {"Шар голубой", "Народная", "Сборник"},
    {"Берёзы", "Любэ", "Солдат"},
    {"Всё идёт по плану", "Гражданская оборона", "Всё идёт по плану"},
    {"Лететь", "Амега", "Лучшее"},
};

// Ukrainian texts, which only KOI8-U and the other pages with і, ї, є, ґ hold.
const std::vector<TFile> kUkrainianFiles = {
    {"Обійми", "Океан Ельзи", "Суперсиметрія"},
    {"Червона рута", "Софія Ротару", "Пісні"},
    {"Щедрик", "Народна", "Колядки"},
    {"Я так хочу до тебе", "Океан Ельзи", "Ґлорія"},
    {"Стефанія", "Kalush", "Єдині"},
};

// Encoded into Windows-1252 only. Some rows, such as "Dancing Queen", are plain ASCII throughout;
// their bytes are valid UTF-8 and count as right whatever page a detector names, which lifts every
// detector's score equally.
const std::vector<TFile> kWesternFiles = {
    {"Jóga", "Björk", "Homogenic"},
    {"Hoppípolla", "Sigur Rós", "Takk..."},
    {"Non, je ne regrette rien", "Édith Piaf", "Édith Piaf"},
    {"Schrei nach Liebe", "Die Ärzte", "Die Bestie in Menschengestalt"},
    {"Kickstart My Heart", "Mötley Crüe", "Dr. Feelgood"},
    {"Tous les garçons et les filles", "Françoise Hardy", "Françoise Hardy"},
    {"Corazón espinado", "Santana y Maná", "Supernatural"},
    {"Mannen i den vita hatten (16 år senare)", "Kent", "Tillbaka till samtiden"},
    {"Ace of Spades", "Motörhead", "Ace of Spades"},
    {"Pour que tu m'aimes encore", "Céline Dion", "D'eux"},
    {"Rey Azúcar", "Los Fabulosos Cadillacs", "Rey Azúcar"},
    {"Oxygène (Part IV)", "Jean-Michel Jarre", "Oxygène"},
    {"Eple", "Röyksopp", "Melody A.M."},
    {"Über den Wolken", "Reinhard Mey", "Mein achtel Lorbeerblatt"},
    {"Ça plane pour moi", "Plastic Bertrand", "Ça plane pour moi"},
    {"La camisa negra", "Juanes", "Mi sangre"},
    {"Águas de Março", "Elis Regina", "Elis & Tom"},
    {"Dancing Queen", "ABBA", "Arrival"},
    {"Für Elise", "Ludwig van Beethoven", "Klavierstücke"},
    {"Déjà vu", "Beyoncé", "B'Day"},
    {"Skål", "Sjöblom", "Öl och vänner"},
    {"Kärlekens tunga", "Eldkvarn", "Kärlekens tunga"},
    {"Sommaren är kort", "Tomas Ledin", "Sommaren är kort"},
    {"Nothing Compares 2 U", "Sinéad O'Connor", "I Do Not Want What I Haven't Got"},
    {"Joe le taxi", "Vanessa Paradis", "M&J"},
    {"Mañana", "Café Tacvba", "Re"},
    {"Vem kan man lita på", "Håkan Hellström", "Känn ingen sorg för mig Göteborg"},
    {"99 Luftballons", "Nena", "99 Luftballons"},
    {"Hjärtat", "Lisa Ekdahl", "Vem vet"},
    {"Bésame mucho", "Consuelo Velázquez", "Boleros"},
};

// A library's charset name as one of our pages; nullopt for a name we do not decode.
std::optional<TCodePage> PageOfName(std::string name) {
    // Libraries differ in the case of their names, and the keys below are upper case. The cast to
    // unsigned char matters because toupper is undefined for a negative char.
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Keys must be upper case to be found. The Latin-1 and Latin-9 names count as Windows-1252, so
    // a detector isn't marked down for naming a close relative whose accented letters sit at the
    // same bytes.
    static const std::map<std::string, TCodePage> kNames = {
        {"WINDOWS-1251", TCodePage::kWindows1251},
        {"CP1251", TCodePage::kWindows1251},
        {"KOI8-R", TCodePage::kKoi8R},
        {"KOI8R", TCodePage::kKoi8R},
        {"KOI8-U", TCodePage::kKoi8U},
        {"KOI8U", TCodePage::kKoi8U},
        {"IBM866", TCodePage::kCp866},
        {"CP866", TCodePage::kCp866},
        {"ISO-8859-5", TCodePage::kIso88595},
        {"ISO88595", TCodePage::kIso88595},
        {"MAC-CYRILLIC", TCodePage::kMacCyrillic},
        {"MACCYRILLIC", TCodePage::kMacCyrillic},
        {"X-MAC-CYRILLIC", TCodePage::kMacCyrillic},
        {"WINDOWS-1252", TCodePage::kWindows1252},
        {"CP1252", TCodePage::kWindows1252},
        {"ISO-8859-1", TCodePage::kWindows1252},
        {"ISO-8859-15", TCodePage::kWindows1252},
        {"ISO88591", TCodePage::kWindows1252},
        {"UTF-8", TCodePage::kUtf8},
        {"ASCII", TCodePage::kUtf8},
        {"US-ASCII", TCodePage::kUtf8},
    };
    // Looked up with find, so an unknown name adds no entry. The library wrappers turn the nullopt
    // into Windows-1251, which means a detector without a usable answer scores like the display
    // rule.
    const auto found = kNames.find(name);
    return found == kNames.end() ? std::nullopt : std::optional(found->second);
}

// One detector's answer for a whole file: the page to decode every text with.
using TDetector = TCodePage (*)(const std::vector<std::string>& texts);

// Passes the texts separately, where the library detectors get one joined buffer. The views borrow
// from `texts` and are valid only while it lives, which covers this call.
TCodePage Ours(const std::vector<std::string>& texts) {
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    return DetectCodePage(views).PageToUse();
}

// Ignores the bytes, since the UTF-8 half of the rule is applied in Measure for every detector.
// Its "worse" column is therefore always 0: its verdict and the baseline are the same page.
TCodePage DisplayRule(const std::vector<std::string>&) {
    return TCodePage::kWindows1251;
}

// Gives the libraries one longer sample instead of several tiny ones. The line feed after each
// text keeps the last word of one from running into the first word of the next.
std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) {
        all += text;
        all += '\n';
    }
    return all;
}

#ifdef MP3SKELNO_HAVE_ENCA
TCodePage Enca(const std::vector<std::string>& texts) {
    // Set up on the first call and reused for every later file, so the options apply to the whole
    // run. The analyser is kept until the process ends.
    static EncaAnalyser analyser = [] {
        EncaAnalyser made = enca_analyser_alloc("ru");
        enca_set_threshold(made, 1.38);
        enca_set_multibyte(made, 1);
        enca_set_ambiguity(made, 1);
        enca_set_garbage_test(made, 1);
        return made;
    }();
    const std::string all = Joined(texts);
    // The const variant leaves the buffer untouched; enca_analyse may modify its input, which
    // `all` as a const string doesn't permit.
    const EncaEncoding found = enca_analyse_const(
        analyser, reinterpret_cast<const unsigned char*>(all.data()), all.size());
    // Can be null when the charset has no name in the iconv style, hence the check before a
    // std::string is built from it.
    const char* name = enca_charset_name(found.charset, ENCA_NAME_STYLE_ICONV);
    return PageOfName(name != nullptr ? name : "").value_or(TCodePage::kWindows1251);
}
#endif

#ifdef MP3SKELNO_HAVE_UCHARDET
TCodePage Uchardet(const std::vector<std::string>& texts) {
    const std::string all = Joined(texts);
    uchardet_t detector = uchardet_new();
    uchardet_handle_data(detector, all.data(), all.size());
    // Must come before the charset is asked for: it tells uchardet that the input is complete, so
    // that it settles on an answer.
    uchardet_data_end(detector);
    // Copied into a string because the returned pointer belongs to the detector, which is deleted
    // on the next line.
    const std::string name = uchardet_get_charset(detector);
    uchardet_delete(detector);
    return PageOfName(name).value_or(TCodePage::kWindows1251);
}
#endif

#ifdef MP3SKELNO_HAVE_ICU
TCodePage Icu(const std::vector<std::string>& texts) {
    const std::string all = Joined(texts);
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector* detector = ucsdet_open(&status);
    // ICU keeps a pointer to the text and makes no copy, so `all` has to outlive the detection. A
    // failed status makes the following ICU calls do nothing, which is why it is checked only
    // once, at the end.
    ucsdet_setText(detector, all.data(), static_cast<int32_t>(all.size()), &status);
    const UCharsetMatch* match = ucsdet_detect(detector, &status);
    // A null match means that no charset fitted, which is not reported as an error, so both
    // conditions are needed.
    const char* name = U_SUCCESS(status) && match != nullptr ? ucsdet_getName(match, &status) : "";
    // The match and its name are owned by the detector, so the name is copied before ucsdet_close.
    const std::string copy = name != nullptr ? name : "";
    ucsdet_close(detector);
    return PageOfName(copy).value_or(TCodePage::kWindows1251);
}
#endif

// `files` counts only the files that the page could hold. `worse` is a subset of the files that
// are not right, so right + worse never exceeds files.
struct TTally {
    int files = 0;
    int right = 0;
    int worse = 0;
};

// Counts, per page, the files each detector shows right: every text decoded as it was written.
void Measure(const char* detector_name, TDetector detect, bool title_only) {
    std::map<TCodePage, TTally> tallies;
    // Can be called more than once for a page: the counts add up in the same tally, as they do for
    // the Russian and Ukrainian sets.
    const auto run = [&](const std::vector<TFile>& files, TCodePage page) {
        for (const TFile& file : files) {
            std::vector<std::string> bytes;
            bool fits = true;
            for (std::size_t i = 0; i < (title_only ? 1 : file.size()); ++i) {
                const auto encoded =
                    test::ConvertWithIconv(file[i], "UTF-8", CodePageName(page).data());
                // One text that can't be encoded rules out the whole file. KOI8-R has no і, for
                // example, so "Обійми" doesn't fit it. The empty placeholder pushed below goes
                // unused, as the file is then skipped before it is counted.
                fits = fits && encoded.has_value();
                bytes.push_back(encoded.value_or(""));
            }
            if (!fits) {
                continue;
            }
            // Judges the shown text, not the page's name: KOI8-U named for a Russian KOI8-R file
            // is still right, because the Russian letters have the same bytes in both. One wrong
            // text makes the whole file wrong.
            const auto shows_right = [&](TCodePage chosen) {
                for (std::size_t i = 0; i < bytes.size(); ++i) {
                    // Valid UTF-8 is shown as it is and the chosen page plays no part, so an ASCII
                    // title such as "Eple" is right under any verdict.
                    const std::string shown =
                        IsValidUtf8(bytes[i]) ? bytes[i] : DecodeCodePage(bytes[i], chosen);
                    if (shown != file[i]) {
                        return false;
                    }
                }
                return true;
            };
            TTally& tally = tallies[page];
            ++tally.files;
            const bool right = shows_right(detect(bytes));
            tally.right += right ? 1 : 0;
            // A Windows-1251 file judged to be KOI8-R adds one here, since the display rule would
            // have shown it. A KOI8-R file judged to be Windows-1251 is wrong but not worse, as
            // the rule fails on it too.
            tally.worse += !right && shows_right(TCodePage::kWindows1251) ? 1 : 0;
        }
    };
    // Cyrillic texts are not tried in Windows-1252, nor Western ones in a Cyrillic page. The
    // Ukrainian rows are offered to every other page and drop out where they don't fit.
    for (const TCodePage page : kSingleBytePages) {
        if (page == TCodePage::kWindows1252) {
            run(kWesternFiles, page);
        } else {
            run(kRussianFiles, page);
            run(kUkrainianFiles, page);
        }
    }
    std::printf("%-12s %-6s", detector_name, title_only ? "title" : "file");
    int files = 0;
    int right = 0;
    // Walks the pages in the same order for every detector, so the columns line up. A page without
    // a single counted file gets a zero tally from operator[] and prints 0/0.
    for (const TCodePage page : kSingleBytePages) {
        const TTally& tally = tallies[page];
        std::printf(" | %-12s %3d/%-3d (%2d worse)", CodePageName(page).data(), tally.right,
                    tally.files, tally.worse);
        files += tally.files;
        right += tally.right;
    }
    // Pools the files instead of averaging the pages, so a page that holds more files weighs more:
    // 30/40 and 45/45 give 75/85 = 88.2%, not 87.5%. At least one file must have been counted, or
    // this divides by zero.
    std::printf(" | all %.1f%%\n", 100.0 * right / files);
}

}  // namespace
}  // namespace mp3skelno::bench

int main() {
    using namespace mp3skelno::bench;
    // Whole files first, then titles alone, which leave a detector far less text to go on. The
    // display rule opens each round as the baseline, and a library absent from the build simply
    // has no line.
    for (const bool title_only : {false, true}) {
        Measure("display rule", DisplayRule, title_only);
        Measure("ours", Ours, title_only);
#ifdef MP3SKELNO_HAVE_ENCA
        Measure("enca", Enca, title_only);
#endif
#ifdef MP3SKELNO_HAVE_UCHARDET
        Measure("uchardet", Uchardet, title_only);
#endif
#ifdef MP3SKELNO_HAVE_ICU
        Measure("icu", Icu, title_only);
#endif
    }
    return 0;
}
