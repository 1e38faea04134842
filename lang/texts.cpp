/*
 * Holds the interface texts in both languages and hands them out by the language flag. The German
 * column is UTF-8 in the source; while the list is built, its special letters are exchanged for
 * the bytes the caller passes, so one table serves different encodings. The message functions pick
 * one of two texts and end in a fixed wording when there is nothing to show. Nothing here keeps
 * state, and results are returned as strings of their own.
 */
#include "lang/texts.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace dok {
namespace {

struct Entry {
  const char* name;
  const char* english;
  const char* german;  // UTF-8 here; its ä ö ü Ä ß are replaced by the caller's letters
};

// The order of the rows is the order of the returned lists. The array size comes from the header:
// a row too many does not compile, but a row too few leaves an entry of null pointers, from which
// no string may be built, so the count has to change along with the table.
constexpr std::array<Entry, kInterfaceTextCount> kTexts{{
    {"CTEXT_YES", "Yes", "Ja"},
    {"CTEXT_NO", "No", "Nein"},
    {"CTEXT_NEW", "New", "Neu"},
    {"CTEXT_CLOSE", "Close", "Schließen"},
    {"CTEXT_STORE", "Save", "Speichern"},
    {"CTEXT_SAVE", "Save", "Sichern"},
    {"CTEXT_MODIFY", "Modify", "Ändern"},
    {"CTEXT_CANCEL", "Cancel", "Abbruch"},
    {"CTEXT_CALENDAR", "Calendar", "Kalender"},
    {"CTEXT_NOTSAVE", "Dismiss", "Nicht speichern"},
    {"CTEXT_HELP", "Help", "Hilfe"},
    {"CTEXT_HELPF1", "Help (F1)", "Hilfe (F1)"},
    {"CTEXT_END", "End", "Ende"},
    {"CTEXT_QUIT", "Quit", "Beenden"},
    {"CTEXT_RETURN", "Return", "Zurück"},
    {"CTEXT_TOGDELETE", "Toggle delete", "Löschen/Löschung aufheben"},
    {"CTEXT_FIRST", "First", "Erster"},
    {"CTEXT_LAST", "Last", "Letzter"},
    {"CTEXT_READY", "Ready", "Fertig"},
    {"CTEXT_LOGBOOK", "Station log", "Stationstagebuch"},
    {"CTEXT_NREC_ALL", "Number of all records", "Anzahl der Datensätze"},
    {"CTEXT_CALL_U", "Call sign", "Rufzeichen"},
    {"CTEXT_CALL_L", "call sign", "Rufzeichen"},
    {"CTEXT_QQUIT", "Quit program ? (Y/N)", "Programm beenden ? (J/N)"},
    {"CTEXT_TITLE", "Title", "Titel"},
    {"CTEXT_EDIT", "Edit", "Bearbeiten"},
    {"CTEXT_PARASAVED", "Parameter saved!  Continue ... any key",
     "Parameter gespeichert!  Weiter ... Taste"},
    {"CTEXT_CONT_KEY", "Continue ... any key", "Weiter ... Taste"},
    {"CTEXT_CONTINUE_U", "Continue", "Weiter"},
    {"CTEXT_CONTINUE_L", "continue", "weiter"},
    {"CTEXT_FROM_U", "From", "Von"},
    {"CTEXT_FROM_L", "from", "von"},
    {"CTEXT_ATTENTION", "Attention", "Achtung"},
    {"CTEXT_DATE_U", "Date", "Datum"},
    {"CTEXT_DATE_L", "date", "datum"},
    {"CTEXT_TIME_U", "Time", "Zeit"},
    {"CTEXT_TIME_L", "time", "zeit"},
    {"CTEXT_EMPTY_U", "Empty", "Leer"},
    {"CTEXT_EMPTY_L", "empty", "leer"},
    {"CTEXT_INVALID_L", "invalid", "ungültig"},
    {"CTEXT_INVALID_U", "Invalid", "Ungültig"},
    {"CTEXT_SAV_CHG_Q", "Save changes ?", "Änderungen speichern ?"},
}};

// The special letters of the German texts by the second byte of their UTF-8 form (the first is
// 0xC3), each with the field that holds the caller's bytes for it.
struct GermanLetter {
  char second_byte;
  std::string SpecialChars::*field;
};
// A new special letter in a German text needs a row here, or its UTF-8 bytes go out unchanged
// whatever letters the caller passed. Only letters whose first byte is 0xC3 can be added this way.
constexpr GermanLetter kGermanLetters[] = {
    {'\xA4', &SpecialChars::CAKUML},  // ä
    {'\xB6', &SpecialChars::COKUML},  // ö
    {'\xBC', &SpecialChars::CUKUML},  // ü
    {'\x84', &SpecialChars::CAGUML},  // Ä
    {'\x9F', &SpecialChars::CSZUML},  // ß
};

// The German text with each of its UTF-8 special letters replaced by the caller's bytes.
std::string german(std::string_view utf8, const SpecialChars& letters) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // A 0xC3 at the very end has no second byte to read and is copied as it is.
    if (utf8[i] != '\xC3' || i + 1 == utf8.size()) {
      out += utf8[i];
      continue;
    }
    // Advances `i` as well, so the loop does not copy the second byte again. In "Zurück" the pair
    // C3 BC selects CUKUML, and with the code page letters the result is "Zur", 0x81, "ck".
    const char second = utf8[++i];
    const auto letter =
        std::find_if(std::begin(kGermanLetters), std::end(kGermanLetters),
                     [&](const GermanLetter& l) { return l.second_byte == second; });
    if (letter != std::end(kGermanLetters)) {
      out += letters.*letter->field;
    } else {
      // A letter the table doesn't know keeps both of its bytes.
      out += '\xC3';
      out += second;
    }
  }
  return out;
}

// True for an empty text too, since nothing but blanks is found in it.
bool blank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

SpecialChars cp858_letters() {
  return UML_INIT("CP850");  // the same bytes as code page 858 for these letters
}

std::vector<LangVar> INIT_LANGVARS(bool bsprache, const SpecialChars& letters) {
  std::vector<LangVar> out;
  out.reserve(kTexts.size());
  for (const Entry& e : kTexts) {
    // The English texts are copied without a look at `letters`.
    out.push_back({e.name, bsprache ? std::string(e.english) : german(e.german, letters)});
  }
  return out;
}

std::vector<LangVar> INIT_LANGVARS_NAMES() {
  // Empty letters will do only because English is asked for; German texts would need real ones.
  return INIT_LANGVARS(true, {});
}

// The other language never stands in: a missing German text gives the question marks even when the
// English one is there. Only an absent text counts as missing, an empty one is returned empty.
std::string CMSGLANG(bool blangenglish, std::optional<std::string_view> cmtextengl,
                     std::optional<std::string_view> cmtextdeut) {
  constexpr std::string_view kMissing = "???????";
  return std::string(blangenglish ? cmtextengl.value_or(kMissing) : cmtextdeut.value_or(kMissing));
}

std::string AMSG(bool blangenglish, const std::vector<std::optional<std::string>>* amsgtext,
                 std::optional<long> nmsg) {
  // The order of the tests matters: the pointer and the number are checked before they are used,
  // and the sign before the cast. Without the test for above 0, the number 0 would pass the size
  // check and then index below the first entry.
  if (amsgtext != nullptr && nmsg && *nmsg > 0 &&
      static_cast<unsigned long>(*nmsg) <= amsgtext->size()) {
    const std::optional<std::string>& entry = (*amsgtext)[static_cast<size_t>(*nmsg - 1)];
    // The blanks only decide whether the entry counts; an entry such as " x " is returned with its
    // blanks.
    if (entry && !blank(*entry)) return *entry;
  }
  return CMSGLANG(blangenglish, "Error: Messagetext not available !",
                  "Fehler: Anzeigetext nicht vorhanden !");
}

std::string MSGFILENFND(bool blangenglish, std::string_view cf) {
  // A string copy, because the sentences below are joined with +. Both are built whatever the flag
  // says, and they live until CMSGLANG has copied the chosen one into its result.
  const std::string name(cf);
  return CMSGLANG(blangenglish, "File " + name + " not found", "Datei " + name + " fehlt");
}

}  // namespace dok
