#include "tools/fontgen/han_font_builder.h"

#include "tools/fontgen/glyph_strokes.h"

#include <algorithm>
#include <bit>
#include <map>
#include <set>
#include <tuple>

namespace {

constexpr int kParts = 3;  // initial, medial, final

struct Syllable {
    SyllableLetters letters;
    Glyph16 target{};
    // The syllable's pixels split by the letter that draws them.
    Glyph16 form[kParts]{};
    // The part glyph each letter is drawn from (-1: no final).
    int slot[kParts]{-1, -1, -1};
    // What the composed syllable's strokes are held to.
    StrokeTally strokes;
    // Weight in the fit (exact syllables, wrong pixels) and in readability;
    // syllables no layout-0 glyph can match only count for the second.
    int weight = 1;
    int readWeight = 1;

    // The syllable as its recovered letter shapes compose it.
    Glyph16 ordinary() const
    {
        Glyph16 r;
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = form[0][i] | form[1][i] | form[2][i];
        return r;
    }
};

constexpr int kInitialBase = 0;
constexpr int kMedialBase = kInitialSets * kInitialGlyphsPerSet;
constexpr int kFinalBase = kMedialBase + kMedialSets * kMedialGlyphsPerSet;
constexpr int kSlotCount = kFinalBase + kFinalSets * kFinalGlyphsPerSet;

int diffPixels(const Glyph16& a, const Glyph16& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += std::popcount(uint8_t(a[i] ^ b[i]));
    return n;
}

Glyph16 orOf(const Glyph16& a, const Glyph16& b)
{
    Glyph16 r;
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = a[i] | b[i];
    return r;
}

// Unifont shapes a vowel one way after ㄱ and ㅋ, whose stroke reaches down
// beside it, and another after the rest (each also by whether a final follows),
// just as layout 0 picks its medial sets. Where ㄱ and ㅋ themselves change with
// the vowel, the changing pixels show up in both and stay with the vowel's
// ㄱ/ㅋ shape, which no other initial uses.
bool afterLongInitial(const SyllableLetters& l)
{
    return l.initial == 0 || l.initial == 15;  // ㄱ, ㅋ
}

// The pixels that (nearly) every glyph of a group has. A strict AND would let
// the odd syllable Unifont draws differently wipe out a stroke of the whole
// group; a group of up to nine glyphs is still taken strictly.
class SharedPixels {
public:
    void add(const Glyph16& g)
    {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                counts[y * 16 + x] += glyphPixel(g, x, y);
        ++total;
    }
    Glyph16 result() const
    {
        Glyph16 g{};
        for (int i = 0; i < 256; ++i)
            if (total > 0 && (total <= 9 ? counts[i] == total : counts[i] * 10 >= total * 9))
                setGlyphPixel(g, i % 16, i / 16, true);
        return g;
    }

private:
    std::array<int, 256> counts{};
    int total = 0;
};

// Recovers each syllable's three letter shapes: a shape is what all syllables
// drawing it share, less what belongs to the other letters. A syllable the
// shapes don't rebuild exactly is one Unifont draws its own way (it tucks a
// final ㄴ under a longer ㅜ, ㅝ, ㅞ, ㅟ or ㅠ); layout 0 has no set for that,
// so those are drawn with the ordinary shapes and left out of the fit.
int recoverLetterShapes(std::vector<Syllable>& syllables)
{
    auto initialKey = [](const SyllableLetters& l) {
        return std::make_tuple(l.initial, l.medial, l.final != 0);
    };
    auto medialKey = [](const SyllableLetters& l) {
        return std::make_tuple(l.medial, afterLongInitial(l), l.final != 0);
    };
    auto finalKey = [](const SyllableLetters& l) { return std::make_pair(l.final, l.medial); };

    std::map<std::tuple<int, int, bool>, SharedPixels> initials;
    std::map<std::tuple<int, bool, bool>, SharedPixels> medials;
    std::map<std::pair<int, int>, SharedPixels> finals;
    for (const Syllable& s : syllables) {
        initials[initialKey(s.letters)].add(s.target);
        medials[medialKey(s.letters)].add(s.target);
        if (s.letters.final != 0)
            finals[finalKey(s.letters)].add(s.target);
    }
    std::map<std::tuple<int, bool, bool>, Glyph16> medialShape;
    for (auto& [key, shared] : medials)
        medialShape[key] = shared.result();

    // An initial's group fixes the vowel, so the vowel's pixels come off.
    std::map<std::tuple<int, int, bool>, Glyph16> initialShape;
    for (auto& [key, shared] : initials) {
        auto [initial, medial, hasFinal] = key;
        Glyph16 g = shared.result();
        const Glyph16& vowel = medialShape[{medial, afterLongInitial({initial, medial, 0}), hasFinal}];
        for (size_t i = 0; i < g.size(); ++i)
            g[i] &= uint8_t(~vowel[i]);
        initialShape[key] = g;
    }
    // A final's group fixes the vowel, so the vowel's pixels come off.
    std::map<std::pair<int, int>, Glyph16> finalShape;
    for (auto& [key, shared] : finals) {
        Glyph16 g = shared.result();
        for (bool longInitial : {false, true}) {
            auto it = medialShape.find({key.second, longInitial, true});
            if (it != medialShape.end())
                for (size_t i = 0; i < g.size(); ++i)
                    g[i] &= uint8_t(~it->second[i]);
        }
        finalShape[key] = g;
    }

    int odd = 0;
    for (Syllable& s : syllables) {
        s.form[0] = initialShape[initialKey(s.letters)];
        s.form[1] = medialShape[medialKey(s.letters)];
        if (s.letters.final != 0)
            s.form[2] = finalShape[finalKey(s.letters)];
        if (orOf(orOf(s.form[0], s.form[1]), s.form[2]) != s.target) {
            s.weight = 0;
            ++odd;
        }
    }
    return odd;
}

class Optimizer {
public:
    Optimizer(std::vector<Syllable>& syllables, const HanBuildOptions& options)
        : syllables(syllables), options(options), users(kSlotCount), glyphs(kSlotCount)
    {
        for (size_t s = 0; s < syllables.size(); ++s)
            for (int p = 0; p < kParts; ++p)
                if (syllables[s].slot[p] >= 0) {
                    users[syllables[s].slot[p]].push_back(int(s));
                    if (syllables[s].weight != 0)
                        formsOf[slotLetter(syllables[s].slot[p])].insert(syllables[s].form[p]);
                }
    }

    // Each part glyph starts as the letter form most of its syllables use.
    void startFromCommonForms()
    {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            std::map<Glyph16, long> votes;
            for (int s : users[slot])
                votes[syllables[s].form[partOf(slot)]] += syllables[s].weight;
            long best = -1;
            for (auto& [form, v] : votes)
                if (v > best)
                    best = v, glyphs[slot] = form;
        }
    }

    // Then, slot by slot, the form that makes the syllables of the slot come out
    // best with the other parts as they now stand, until nothing changes.
    void improve()
    {
        for (int sweep = 0; sweep < options.maxSweeps; ++sweep) {
            bool changed = false;
            for (int slot = 0; slot < kSlotCount; ++slot)
                changed |= improveSlot(slot);
            if (!changed)
                break;
        }
    }

    const Glyph16& glyph(int slot) const { return glyphs[slot]; }

private:
    static int partOf(int slot) { return slot < kMedialBase ? 0 : slot < kFinalBase ? 1 : 2; }
    // The letter a slot draws, as part * 32 + component index.
    static int slotLetter(int slot)
    {
        if (slot < kMedialBase)
            return (slot - kInitialBase) % kInitialGlyphsPerSet;
        if (slot < kFinalBase)
            return 32 + (slot - kMedialBase) % kMedialGlyphsPerSet;
        return 64 + (slot - kFinalBase) % kFinalGlyphsPerSet;
    }

    long scoreOf(int slot, const Glyph16& candidate) const
    {
        long score = 0;
        for (int s : users[slot]) {
            const Syllable& syl = syllables[s];
            if (syl.readWeight == 0)
                continue;
            Glyph16 part[kParts]{};
            for (int p = 0; p < kParts; ++p)
                if (syl.slot[p] >= 0)
                    part[p] = syl.slot[p] == slot ? candidate : glyphs[syl.slot[p]];
            Glyph16 drawn = orOf(orOf(part[0], part[1]), part[2]);
            int d = diffPixels(drawn, syl.target);
            // A syllable whose letters run together or that shows stray specks,
            // or that is far off, costs more than any number of pixels: it must
            // stay readable.
            bool unreadable = (syl.weight != 0 && d > options.maxWrongPixels) ||
                              (d != 0 && unreadableStrokes(tallyStrokes(drawn), syl.strokes));
            score +=
                long(syl.weight) * ((d == 0 ? options.exactBonus : 0) - d - d * d / options.spreadDivisor) -
                long(syl.readWeight) * (unreadable ? options.unreadableCost : 0);
        }
        return score;
    }

    bool improveSlot(int slot)
    {
        if (users[slot].empty())
            return false;
        Glyph16 best = glyphs[slot];
        long bestScore = scoreOf(slot, best);
        // Any shape the letter takes anywhere may serve: a shape from another
        // context can be the one that suits every syllable of this set.
        for (const Glyph16& c : formsOf[slotLetter(slot)]) {
            if (c == glyphs[slot])
                continue;
            long sc = scoreOf(slot, c);
            if (sc > bestScore)
                bestScore = sc, best = c;
        }
        bool changed = best != glyphs[slot];
        glyphs[slot] = best;
        return changed;
    }

    std::vector<Syllable>& syllables;
    HanBuildOptions options;
    std::vector<std::vector<int>> users;
    std::map<int, std::set<Glyph16>> formsOf;  // by slotLetter
    std::vector<Glyph16> glyphs;
};

}  // namespace

std::vector<uint8_t> HanFontParts::fileBytes() const
{
    std::vector<uint8_t> bytes;
    for (const Glyph16& g : initial)
        bytes.insert(bytes.end(), g.begin(), g.end());
    for (const Glyph16& g : medial)
        bytes.insert(bytes.end(), g.begin(), g.end());
    for (const Glyph16& g : final)
        bytes.insert(bytes.end(), g.begin(), g.end());
    return bytes;
}

Glyph16 HanFontParts::compose(const GlyphChoice& c) const
{
    Glyph16 r{};
    if (c.initialIndex != 0)
        r = orOf(r, initial[c.initialSet * kInitialGlyphsPerSet + c.initialIndex]);
    if (c.medialIndex != 0)
        r = orOf(r, medial[c.medialSet * kMedialGlyphsPerSet + c.medialIndex]);
    if (c.finalIndex != 0)
        r = orOf(r, final[c.finalSet * kFinalGlyphsPerSet + c.finalIndex]);
    return r;
}

namespace {

// Unifont's syllables with their letter shapes recovered; what a syllable is
// measured against for readability is the more lenient of its own glyph and
// the ordinary shapes' composition (the two differ only where Unifont draws a
// syllable its own way).
std::vector<Syllable> loadSyllables(const UnifontHex& font, const HanBuildOptions& options)
{
    std::vector<bool> inKs(kSyllableCount, false);
    for (uint32_t cp : ksSyllables())
        inKs[cp - kFirstSyllable] = true;

    std::vector<Syllable> syllables;
    for (int s = 0; s < kSyllableCount; ++s) {
        uint32_t cp = kFirstSyllable + uint32_t(s);
        if (!font.hasWide(cp))
            continue;
        Syllable syl;
        syl.letters = lettersOf(cp);
        syl.target = font.wideGlyph(cp);
        GlyphChoice c = layout0Choice(syl.letters);
        syl.slot[0] = kInitialBase + c.initialSet * kInitialGlyphsPerSet + c.initialIndex;
        syl.slot[1] = kMedialBase + c.medialSet * kMedialGlyphsPerSet + c.medialIndex;
        syl.slot[2] = c.finalIndex == 0 ? -1 : kFinalBase + c.finalSet * kFinalGlyphsPerSet + c.finalIndex;
        syl.weight = inKs[s] ? options.ksWeight : 1;
        syl.readWeight = syl.weight;
        syllables.push_back(syl);
    }
    recoverLetterShapes(syllables);
    for (Syllable& syl : syllables)
        syl.strokes = lenientTally(tallyStrokes(syl.target), tallyStrokes(syl.ordinary()));
    return syllables;
}

}  // namespace

HanFontParts buildHanFont(const UnifontHex& font, const HanBuildOptions& options)
{
    std::vector<Syllable> syllables = loadSyllables(font, options);
    Optimizer optimizer(syllables, options);
    optimizer.startFromCommonForms();
    optimizer.improve();

    HanFontParts parts;
    for (size_t i = 0; i < parts.initial.size(); ++i)
        parts.initial[i] = optimizer.glyph(kInitialBase + int(i));
    for (size_t i = 0; i < parts.medial.size(); ++i)
        parts.medial[i] = optimizer.glyph(kMedialBase + int(i));
    for (size_t i = 0; i < parts.final.size(); ++i)
        parts.final[i] = optimizer.glyph(kFinalBase + int(i));
    return parts;
}

std::vector<Glyph16> ordinaryHangulGlyphs(const UnifontHex& font)
{
    std::vector<Glyph16> glyphs(kSyllableCount);
    for (const Syllable& syl : loadSyllables(font, HanBuildOptions{}))
        glyphs[syllableOf(syl.letters) - kFirstSyllable] = syl.ordinary();
    return glyphs;
}
