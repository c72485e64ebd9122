#include "LinkSearch.h"

#include <algorithm>
#include <tuple>

namespace {

// Folds text as FoldForSearch does and, when asked, notes where its words
// start in the folded text: after anything that is neither a letter nor a
// digit, and where lower case turns to upper ("OpenOffice"). Accents are
// dropped without ending the letter they sit on.
QString FoldMarkingWords(QStringView text, std::vector<int> *wordStarts)
{
    const QString spelled = text.toString().normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(spelled.size());
    bool afterLetter = false;
    bool afterLower = false;
    for (qsizetype i = 0; i < spelled.size(); ++i) {
        char32_t c = spelled[i].unicode();
        if (spelled[i].isHighSurrogate() && i + 1 < spelled.size() && spelled[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(spelled[i], spelled[i + 1]);
            ++i;
        }
        if (QChar::isMark(c))
            continue;
        const bool letter = QChar::isLetterOrNumber(c);
        if (wordStarts && letter && (!afterLetter || (afterLower && QChar::isUpper(c))))
            wordStarts->push_back(int(folded.size()));
        afterLetter = letter;
        afterLower = QChar::isLower(c);
        // Simple folding maps one character to one, so offsets stay put.
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            folded += QChar(QChar::highSurrogate(f));
            folded += QChar(QChar::lowSurrogate(f));
        } else {
            folded += QChar(char16_t(f));
        }
    }
    return folded;
}

// Where typed text lies in a field, best first.
enum class FieldFit { Start, Word, Contains, None };

// A template, as the index keeps its field type to itself.
template <class Field> FieldFit FitIn(const Field &field, QStringView typed)
{
    qsizetype at = field.folded.indexOf(typed);
    if (at <= 0)
        return at == 0 ? FieldFit::Start : FieldFit::None;
    // The first occurrence may sit inside a word and a later one start one.
    for (; at >= 0; at = field.folded.indexOf(typed, at + 1))
        if (std::binary_search(field.wordStarts.begin(), field.wordStarts.end(), int(at)))
            return FieldFit::Word;
    return FieldFit::Contains;
}

bool LettersInOrder(QStringView text, QStringView typed)
{
    qsizetype from = 0;
    for (qsizetype i = 0; i < typed.size();) {
        const qsizetype width = typed[i].isHighSurrogate() && i + 1 < typed.size() ? 2 : 1;
        const qsizetype at = text.indexOf(typed.sliced(i, width), from);
        if (at < 0)
            return false;
        from = at + width;
        i += width;
    }
    return true;
}

// The match kind of a fit in a field whose kinds begin at fieldStart; the
// kinds of every field follow the order of FieldFit.
LinkMatch InField(LinkMatch fieldStart, FieldFit fit)
{
    return LinkMatch(int(fieldStart) + int(fit));
}

} // namespace

QString FoldForSearch(QStringView text)
{
    return FoldMarkingWords(text, nullptr);
}

void LinkSearchIndex::Add(const LinkCandidate &link)
{
    const auto fold = [](const QString &text) {
        Field field;
        field.folded = FoldMarkingWords(text, &field.wordStarts);
        return field;
    };
    m_entries.push_back(
        {fold(link.name), fold(link.path), fold(link.category), link.launchCount, link.place});
}

std::vector<LinkHit> LinkSearchIndex::Find(QStringView typed) const
{
    const QString folded = FoldForSearch(typed).trimmed();
    if (folded.isEmpty())
        return {};

    struct Found {
        LinkHit hit;
        int launchCount;
        qsizetype matchedLength;
    };
    std::vector<Found> found;
    for (const Entry &entry : m_entries) {
        const auto add = [&](LinkMatch match, const Field &field) {
            found.push_back({{entry.place, match}, entry.launchCount, field.folded.size()});
        };
        if (FieldFit fit = FitIn(entry.name, folded); fit != FieldFit::None)
            add(InField(LinkMatch::NameStart, fit), entry.name);
        else if (LettersInOrder(entry.name.folded, folded))
            add(LinkMatch::NameLetters, entry.name);
        else if (fit = FitIn(entry.path, folded); fit != FieldFit::None)
            add(InField(LinkMatch::PathStart, fit), entry.path);
        else if (fit = FitIn(entry.category, folded); fit != FieldFit::None)
            add(InField(LinkMatch::CategoryStart, fit), entry.category);
    }

    const auto rank = [](const Found &f) {
        return std::tuple(f.hit.match, -qint64(f.launchCount), f.matchedLength, f.hit.place.category,
                          f.hit.place.row);
    };
    std::stable_sort(found.begin(), found.end(),
                     [&](const Found &a, const Found &b) { return rank(a) < rank(b); });

    std::vector<LinkHit> hits;
    hits.reserve(found.size());
    for (const Found &f : found)
        hits.push_back(f.hit);
    return hits;
}
