#include "metadata/code_page_detector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "metadata/tag_text.h"

namespace mp3skelno {
namespace {

// Plain prose, the kind of words tags hold, from which the letter-pair frequencies are counted
// at first use. A few paragraphs are enough: the scorer needs to tell natural pairs ("ст", "ть")
// from the pairs a wrong code page makes ("уЛ", "ПЧ", "èí"), not fine statistics.
constexpr std::string_view kRussianSample =
    "Скованные одной цепью, связанные одной целью. Группа кино записала свой последний альбом "
    "летом, и его назвали чёрным альбомом. Песни о любви и о войне, о городе и о дороге домой. "
    "Звезда по имени солнце, группа крови на рукаве, пачка сигарет, кукушка, спокойная ночь. "
    "Мы ждём перемен, сказал певец, и весь зал пел вместе с ним до самого утра. Машина времени "
    "играла в большом концертном зале, а после концерта музыканты поехали на вокзал. Ветер "
    "с моря принёс холодный дождь, и над рекой поднялся туман. Осень в этом году была ранней, "
    "листья пожелтели уже в августе. Наутилус помпилиус, Аквариум, Алиса, Чайф, ДДТ, Сплин, Ария, "
    "Земфира, Мумий тролль, Ленинград, Король и шут, Агата Кристи, Пикник, Калинов мост. Владимир "
    "Высоцкий пел о горах и о друзьях, Булат Окуджава о московских улицах и арбатских дворах. "
    "Лучшие песни, избранное, сборник хитов, концерт в Москве, живая запись, неизданное, "
    "первый альбом, второй диск, новая музыка, старые песни о главном. Где же ты, моя любимая, "
    "почему ты не пишешь мне писем? Я сижу у окна и смотрю, как падает снег на пустую площадь. "
    "Белая гвардия, чёрный ворон, красное солнце, зелёная трава у дома, голубые глаза, жёлтые "
    "листья. Прекрасное далёко, не будь ко мне жестоко. Утро туманное, утро седое. Подмосковные "
    "вечера, тёмная ночь, катюша, журавли, синий платочек, смуглянка, эх дороги, день победы. "
    "Щедрый вечер, счастье, объявление, подъезд, съезд, вьюга, бьётся, семья, платье, пьеса. "
    "Юность, южный ветер, эхо, этюд, шёпот, шум, щука, жизнь, цвет, чудо, хор, фильм, ужин.";

constexpr std::string_view kWesternSample =
    "Die Sonne scheint über den Bergen, und der Wind weht leise durch die Bäume. Wir gehen "
    "zusammen nach Hause, weil es spät geworden ist. Schöne Grüße aus München und Köln, die "
    "Größe der Straße, für immer und ewig, Mädchen, Brücke, Glück, Träume, fröhlich, Zürich. "
    "Le café de la gare était fermé, alors nous sommes allés à la plage. Où est la fenêtre? "
    "Voilà une chanson très célèbre, reçue avec joie, garçon, français, noël, naïve, élève, "
    "théâtre, forêt, château, déjà vu, à bientôt, la vie en rose, hôtel, préféré, île, coeur. "
    "La canción del verano habla de amor y de la noche en España. Mañana será otro día, "
    "corazón, niño, señor, años, pequeña, también, música, rápido, último, jardín, sueño, "
    "camión, nación, aquí, allá, José, María, Ángel, Ramón, Peña, Muñoz, Córdoba, León. "
    "O coração não sabe, a canção de São Paulo, irmã, mãe, pão, ações, você, três. "
    "Björk sjunger på isländska, Sigur Rós spelar i Reykjavík. Hälsningar från Göteborg och "
    "Malmö, sjö, färja, kärlek, år, blå, grön, hjärta, tåg, Åsa, Örebro, Mølle, København, "
    "søster, Ærø, blåbær, Tromsø, Ålesund, æble, øl, Jón, Þór, Guðrún, fjörður, Ísland, "
    "Sinéad, Seán, Chloé, Zoë, Noël, Renée, Hélène, François, Céline, Mylène, Éric, Jérôme. "
    "The best of the greatest hits, live at the concert hall, the night before the summer.";

// Letters are indexed within their script; one more index stands for anything else (a word
// boundary).
constexpr int kRussianLetters = 32;  // а-я; ё counts as е, the Ukrainian letters as their kin
constexpr int kLatinLetters = 58;    // a-z, then the Latin-1 letters U+00E0-U+00FF
constexpr int kRussianSize = kRussianLetters + 1;
constexpr int kLatinSize = kLatinLetters + 1;

enum class TScript : std::uint8_t { kNone, kCyrillic, kLatin };

// What a character counts as: its script and index, its case, and how odd it is in a tag.
struct TCharClass {
    TScript Script = TScript::kNone;
    std::uint8_t Index = 0;
    bool Upper = false;
    float Oddness = 0;  // subtracted for each such character that came from a byte above 0x7F
};

// What no tag text holds: box drawing, mathematical signs, control characters, unassigned
// bytes; and what is merely unusual (punctuation, currency, the no-break space).
constexpr float kImpossible = 8;
constexpr float kUnusual = 2;
constexpr float kMixedScripts = 12;  // a Cyrillic letter next to a Latin one
constexpr float kGlued = 3;     // an unusual sign, such as a dash or a quote, touching a letter
constexpr float kCaseFlip = 3;  // a lower-case letter followed by a capital in one word

TCharClass Classify(char32_t cp) {
    TCharClass c;
    const auto letter = [&](TScript script, int index, bool upper) {
        c.Script = script;
        c.Index = static_cast<std::uint8_t>(index);
        c.Upper = upper;
    };
    if (cp >= 'a' && cp <= 'z') {
        letter(TScript::kLatin, static_cast<int>(cp - 'a'), false);
    } else if (cp >= 'A' && cp <= 'Z') {
        letter(TScript::kLatin, static_cast<int>(cp - 'A'), true);
    } else if (cp < 0x80) {
        // ASCII digits, blanks and punctuation: word boundaries
    } else if (cp >= 0x0430 && cp <= 0x044F) {
        letter(TScript::kCyrillic, static_cast<int>(cp - 0x0430), false);
    } else if (cp >= 0x0410 && cp <= 0x042F) {
        letter(TScript::kCyrillic, static_cast<int>(cp - 0x0410), true);
    } else if ((cp >= 0x0400 && cp <= 0x045F) || cp == 0x0490 || cp == 0x0491) {
        // ё, and the Ukrainian and Belarusian letters, scored as the Russian letter nearest
        // in sound: є as е, і and ї as и, ґ as г, ў as у.
        const bool upper = cp < 0x0450 || cp == 0x0490;
        const char32_t lower = cp == 0x0490 ? 0x0491 : (upper ? cp + 0x50 : cp);
        int index = 5;  // е
        if (lower == 0x0456 || lower == 0x0457) {
            index = 8;
        } else if (lower == 0x0491) {
            index = 3;
        } else if (lower == 0x045E) {
            index = 19;
        } else if (lower != 0x0451 && lower != 0x0454) {
            c.Oddness = kUnusual;  // Serbian and Macedonian letters: rare in tags here
            index = 5;
        }
        letter(TScript::kCyrillic, index, upper);
    } else if (cp >= 0x00E0 && cp <= 0x00FF && cp != 0x00F7) {
        letter(TScript::kLatin, static_cast<int>(26 + cp - 0x00E0), false);
    } else if (cp >= 0x00C0 && cp <= 0x00DE && cp != 0x00D7) {
        letter(TScript::kLatin, static_cast<int>(26 + cp + 0x20 - 0x00E0), true);
    } else if (cp == 0x00DF) {
        letter(TScript::kLatin, 57, false);  // ß shares ÿ's slot; both are rare enough
    } else if (cp == 0x0152 || cp == 0x0153 || cp == 0x0160 || cp == 0x0161 || cp == 0x017D ||
               cp == 0x017E || cp == 0x0178) {
        // Œ œ Š š Ž ž Ÿ of Windows-1252, scored as their base letters
        const int index = (cp == 0x0152 || cp == 0x0153)   ? 14
                          : (cp == 0x0160 || cp == 0x0161) ? 18
                          : (cp == 0x0178)                 ? 24
                                                           : 25;
        letter(TScript::kLatin, index,
               cp == 0x0152 || cp == 0x0160 || cp == 0x017D || cp == 0x0178);
        c.Oddness = kUnusual;
    } else if (cp < 0xA0 || cp == 0xFFFD || (cp >= 0x2200 && cp < 0x2400) ||
               (cp >= 0x2500 && cp < 0x2600) || cp == 0x0192 || cp == 0x02C6 || cp == 0x02DC) {
        c.Oddness = kImpossible;
    } else {
        c.Oddness = kUnusual;
    }
    return c;
}

template <int N>
using TPairTable = std::array<std::array<float, N>, N>;

// Log-likelihood, in bits, of each pair against pairs drawn at random: positive for the pairs
// the language makes, strongly negative for those it never does.
template <int N>
TPairTable<N> CountPairs(std::string_view sample, TScript script) {
    std::array<std::array<float, N>, N> counts{};
    int previous = N - 1;
    for (std::size_t i = 0; i < sample.size();) {
        // The samples are valid UTF-8 of at most two bytes a character.
        const auto lead = static_cast<std::uint8_t>(sample[i]);
        char32_t cp = lead;
        if (lead >= 0xC0 && i + 1 < sample.size()) {
            cp = ((lead & 0x1F) << 6) | (static_cast<std::uint8_t>(sample[i + 1]) & 0x3F);
            i += 2;
        } else {
            ++i;
        }
        const TCharClass c = Classify(cp);
        const int current = c.Script == script ? c.Index : N - 1;
        if (current != N - 1 || previous != N - 1) {
            counts[previous][current] += 1;
        }
        previous = current;
    }
    // Unseen pairs fall back on how common their second letter is, so that a letter the
    // languages hardly use (ÿ, ъ after a vowel) scores low even in a row seen seldom.
    std::array<float, N> column{};
    float all = 0;
    for (int a = 0; a < N; ++a) {
        for (int b = 0; b < N; ++b) {
            column[b] += counts[a][b];
            all += counts[a][b];
        }
    }
    constexpr float kLetterSmoothing = 0.5f;
    constexpr float kPairSmoothing = 2;
    TPairTable<N> table{};
    for (int a = 0; a < N; ++a) {
        float total = 0;
        for (int b = 0; b < N; ++b) {
            total += counts[a][b];
        }
        for (int b = 0; b < N; ++b) {
            const float letter = (column[b] + kLetterSmoothing) / (all + kLetterSmoothing * N);
            const float pair = (counts[a][b] + kPairSmoothing * letter) / (total + kPairSmoothing);
            table[a][b] = std::log2(pair * N);
        }
    }
    return table;
}

constexpr int kPageCount = static_cast<int>(TCodePage::kWindows1252) + 1;

// Every byte of every page classified once, so that scoring a text is table lookups.
using TByteClasses = std::array<std::array<TCharClass, 256>, kPageCount>;

TByteClasses ClassifyBytes() {
    TByteClasses classes{};
    for (const TCodePage page : kSingleBytePages) {
        for (int byte = 0; byte < 256; ++byte) {
            classes[static_cast<int>(page)][byte] =
                Classify(CodePagePoint(page, static_cast<unsigned char>(byte)));
        }
    }
    return classes;
}

struct TPairTables {
    TPairTable<kRussianSize> Russian = CountPairs<kRussianSize>(kRussianSample, TScript::kCyrillic);
    TPairTable<kLatinSize> Latin = CountPairs<kLatinSize>(kWesternSample, TScript::kLatin);
    TByteClasses ByteClasses = ClassifyBytes();
};

const TPairTables& PairTables() {
    static const TPairTables tables;
    return tables;
}

// How natural the text reads in `page`: the pairs around every byte above 0x7F scored by the
// language of their script, less the oddness of the characters those bytes became. Pairs of
// ASCII characters read the same in every page and are left out.
float ScoreText(std::string_view bytes, TCodePage page, const TPairTables& tables) {
    float score = 0;
    TCharClass previous;
    bool previous_high = false;
    const auto pair = [&](const TCharClass& a, const TCharClass& b) -> float {
        if (a.Script != TScript::kNone && b.Script != TScript::kNone && a.Script != b.Script) {
            return -kMixedScripts;
        }
        if ((a.Script != TScript::kNone && b.Oddness > 0) ||
            (b.Script != TScript::kNone && a.Oddness > 0)) {
            return -kGlued;
        }
        const TScript script = a.Script != TScript::kNone ? a.Script : b.Script;
        float flip = 0;
        if (a.Script != TScript::kNone && b.Script != TScript::kNone && !a.Upper && b.Upper) {
            flip = kCaseFlip;
        }
        if (script == TScript::kCyrillic) {
            const int x = a.Script == script ? a.Index : kRussianLetters;
            const int y = b.Script == script ? b.Index : kRussianLetters;
            return tables.Russian[x][y] - flip;
        }
        if (script == TScript::kLatin) {
            const int x = a.Script == script ? a.Index : kLatinLetters;
            const int y = b.Script == script ? b.Index : kLatinLetters;
            return tables.Latin[x][y] - flip;
        }
        return 0;
    };
    const auto& classes = tables.ByteClasses[static_cast<int>(page)];
    for (const char ch : bytes) {
        const auto byte = static_cast<std::uint8_t>(ch);
        const bool high = byte >= 0x80;
        const TCharClass& current = classes[byte];
        if (high) {
            score -= current.Oddness;
        }
        if (high || previous_high) {
            score += pair(previous, current);
        }
        previous = current;
        previous_high = high;
    }
    if (previous_high) {
        score += pair(previous, TCharClass{});
    }
    return score;
}

// The best reading is trusted over the display rule when it beats the next different one by
// kMinMargin bits and is itself no worse than kMinScorePerByte a byte above 0x7F: a text that
// reads badly in every page is left to the rule.
constexpr float kMinMargin = 5;
constexpr float kMinScorePerByte = -6;

std::string_view UpToNul(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

bool HasHighByte(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<std::uint8_t>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

TCodePageVerdict Judge(std::span<const std::string_view> texts,
                       std::span<const TCodePage> candidates) {
    const TPairTables& tables = PairTables();
    struct TReading {
        TCodePage Page;
        float Score;
    };
    std::array<TReading, kPageCount> readings_store{};
    std::size_t count = 0;
    int high_bytes = 0;
    for (const std::string_view text : texts) {
        for (const char c : text) {
            high_bytes += static_cast<std::uint8_t>(c) >= 0x80 ? 1 : 0;
        }
    }
    for (const TCodePage page :
         candidates.first(std::min<std::size_t>(candidates.size(), kPageCount))) {
        float score = 0;
        for (const std::string_view text : texts) {
            score += ScoreText(text, page, tables);
        }
        readings_store[count++] = {page, score};
    }
    const std::span<const TReading> readings(readings_store.data(), count);
    std::size_t best = 0;
    for (std::size_t i = 1; i < readings.size(); ++i) {
        if (readings[i].Score > readings[best].Score) {
            best = i;  // a tie keeps the page listed first
        }
    }
    // The runner-up is the best reading that shows a different text: KOI8-U reads like KOI8-R,
    // and Mac Cyrillic like Windows-1251 in small letters, wherever they agree.
    const auto same_text = [&](TCodePage a, TCodePage b) {
        for (const std::string_view text : texts) {
            for (const char c : text) {
                const auto byte = static_cast<std::uint8_t>(c);
                if (CodePagePoint(a, byte) != CodePagePoint(b, byte)) {
                    return false;
                }
            }
        }
        return true;
    };
    bool has_rival = false;
    float rival = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (i != best && (!has_rival || readings[i].Score > rival) &&
            !same_text(readings[i].Page, readings[best].Page)) {
            has_rival = true;
            rival = readings[i].Score;
        }
    }
    const bool confident =
        readings[best].Score >= kMinScorePerByte * static_cast<float>(high_bytes) &&
        (!has_rival || readings[best].Score - rival >= kMinMargin);
    return {readings[best].Page, confident};
}

}  // namespace

TCodePageVerdict DetectCodePage(std::span<const std::string_view> texts) {
    std::vector<std::string_view> unsure;
    for (const std::string_view text : texts) {
        const std::string_view bytes = UpToNul(text);
        if (HasHighByte(bytes) && !IsValidUtf8(bytes)) {
            unsure.push_back(bytes);
        }
    }
    if (unsure.empty()) {
        return {TCodePage::kUtf8, true};
    }
    return Judge(unsure, kSingleBytePages);
}

std::string DecodeTagText(std::string_view bytes, const TCodePageVerdict& verdict) {
    bytes = UpToNul(bytes);
    if (verdict.Forced && verdict.Page != TCodePage::kUtf8) {
        return DecodeCodePage(bytes, verdict.Page);
    }
    if (IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return DecodeCodePage(bytes, verdict.PageToUse());
}

std::string RepairLatin1Cyrillic(std::string utf8, bool* repaired) {
    // Only a text of characters below U+0100 (leads 0xC2 and 0xC3 in UTF-8), some of them
    // above ASCII, can be the fault; most texts leave at their first byte above 0x7F.
    bool high = false;
    for (const char c : utf8) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0xC0) {
            if (byte > 0xC3) {
                return utf8;
            }
            high = true;
        }
    }
    if (!high) {
        return utf8;
    }
    // Back to the bytes the tagger had, one per character.
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        if (lead >= 0xC0 && i + 1 < utf8.size()) {
            bytes += static_cast<char>(((lead & 0x03) << 6) |
                                       (static_cast<std::uint8_t>(utf8[i + 1]) & 0x3F));
            ++i;
        } else {
            bytes += utf8[i];
        }
    }
    constexpr TCodePage kPages[] = {TCodePage::kWindows1251, TCodePage::kWindows1252};
    const std::string_view texts[] = {bytes};
    const TCodePageVerdict verdict = Judge(texts, kPages);
    if (verdict.Page != TCodePage::kWindows1251 || !verdict.Confident) {
        return utf8;
    }
    if (repaired != nullptr) {
        *repaired = true;
    }
    return DecodeCodePage(bytes, TCodePage::kWindows1251);
}

}  // namespace mp3skelno
