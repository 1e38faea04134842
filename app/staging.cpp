// The staging pass: the chosen input file, line by line, into tempsatz, then each line cut at
// ";" into the six fields of a tempdok record.
#include "app/import_run.h"
#include "app/input_check.h"
#include "app/line_check.h"
#include "app/run_progress.h"
#include "app/split_del.h"
#include "base/stop_request.h"
#include "console/console.h"
#include "fs/names.h"
#include "lang/message_box.h"
#include "log/log.h"
#include "tables/create_dbf.h"
#include "tables/dates.h"
#include "tables/dbf.h"
#include "tables/dok_table.h"
#include "tables/driver_codes.h"
#include "tables/field_ref.h"
#include "tables/open_retry.h"
#include "tables/sdf.h"
#include "text/cp858.h"
#include "text/encoding.h"
#include "text/umlaut.h"
#include "text/visible.h"

namespace dok {
namespace {

// tempsatz and tempdok are ours and live for one run (tempdok is left for inspection only).
constexpr DbfTable::OpenOptions kScratch{.scratch = true};

// The line table: each input line as read, before it is judged.
const std::vector<std::string> kLineNames = {"SATZ_INHAL"};
const std::vector<std::string> kLineTypes = {"C"};
const std::vector<int> kLineWidths = {256};
// The staged announcements (the date widths 0 become 8).
const std::vector<std::string> kStagedNames = {"IMP_DOK",    "IMP_ANLASS", "IMP_CALLS",
                                               "IMP_F_DATE", "IMP_T_DATE", "IMP_B_DOK"};
const std::vector<std::string> kStagedTypes = {"C", "C", "C", "D", "D", "C"};
const std::vector<int> kStagedWidths = {20, 100, 15, 0, 0, 10};

// An operation in a work area that holds no table.
void raise_no_table(Run& run) {
  run.env.faults.raise(make_fault(dbcmd::kSubsystem, gen::kNoWorkarea, dbcmd::kSubNoTable));
}

// The input may be only what the file list offers: a regular, visible file of this directory,
// not a link, also when ".txt" was added to the chosen name. The entry is found as the file
// system finds it: the exact name, else one that differs only in letter case.
int check_listed(FileSystem& fs, const std::string& file_name) {
  std::vector<DirEntry> entries;
  if (file_name.find('/') != std::string::npos) return os::kFileNotFound;
  if (fs.list("", &entries) != os::kOk) return os::kOk;  // the open decides
  const DirEntry* found = nullptr;
  for (const DirEntry& e : entries) {
    if (e.name == file_name) found = &e;
  }
  if (found == nullptr) {
    for (const DirEntry& e : entries) {
      if (names::same(e.name, file_name) && (!found || e.name < found->name)) found = &e;
    }
  }
  if (found == nullptr) return os::kOk;  // the open reports the missing file
  return found->regular && !found->hidden ? os::kOk : os::kNotARegularFile;
}

// German text with the umlauts of the console's code page: {a}, {o} and {u} stand for them.
std::string de_text(const SpecialChars& c, std::string text) {
  const std::pair<const char*, const std::string*> letters[] = {
      {"{a}", &c.CAKUML}, {"{o}", &c.COKUML}, {"{u}", &c.CUKUML}};
  for (const auto& [mark, letter] : letters) {
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 3, *letter);
  }
  return text;
}

// The input as the staging takes it: the open file (null when the user gave the open up, and
// the run then loads nothing) and its encoding, decided from the whole file.
struct Input {
  std::unique_ptr<File> file;
  InputEncoding encoding = InputEncoding::kWindows1252;
  bool refused = false;  // not an announcements text: the user saw why
};

// Reads up to block->size() bytes of the input at offset `at` (a sequential read still starts
// at the beginning), a failure being the loader's read fault (retry and default offered); the
// block is cut to what was read. False when the read was given up.
bool read_input_block(Run& run, File& file, uint64_t at, std::string* block) {
  size_t got = 0;
  const int rc = retry_with_faults(
      run.env.faults,
      {sdf::kSubsystem, gen::kRead, sdf::kSubRead, text_file_name(cp858::to_utf8(run.input))},
      [&] { return file.read_at(at, block->data(), block->size(), &got); });
  block->resize(rc == os::kOk ? got : 0);
  return rc == os::kOk;
}

// The encoding of the whole file, from a read of it before the loader's. A read given up ends the
// look: the rest counts as not read.
InputEncoding sniff_encoding(Run& run, File& file) {
  EncodingSniffer sniffer;
  std::string block;
  for (uint64_t at = 0;;) {
    block.resize(1 << 16);
    if (!read_input_block(run, file, at, &block) || block.empty()) break;
    sniffer.feed(block);
    at += block.size();
  }
  return sniffer.encoding();
}

// A message box of the refusal of a chosen input; a key ends it.
void refuse_input(Run& run, const std::string& en, const std::string& de) {
  const bool english = run.settings.english;
  LANG_MESSAGEBOX(run.con, english, "dokimport", english ? en : de);
}

// Opens the input and makes sure it is an announcements text, before anything is created or
// the log erased.
Input open_input(Run& run) {
  const SpecialChars& s = run.settings.letters;
  Input in;
  // The chooser hands the name over in our code page; the file system wants it as stored.
  const std::string name = cp858::to_utf8(run.input);
  {
    DOK_OP(run.trace, "OPEN_TEXT");
    in.file = open_text_file(run.env, name,
                             [&](const std::string& n) { return check_listed(run.fs, n); });
  }
  if (!in.file) return in;
  // A first block given up counts as text: the loader reads, and reports, again.
  std::string first(kInputCheckBytes, '\0');
  read_input_block(run, *in.file, 0, &first);
  const InputKind kind = input_kind(first);
  if (kind == InputKind::kText) {
    in.encoding = sniff_encoding(run, *in.file);
    return in;
  }
  in.file->close();
  in.file.reset();
  in.refused = true;
  // The name on a line of its own (the box has 56 columns), then the reason.
  std::string shown = run.input;
  if (shown.size() > 56) shown = shown.substr(0, 53) + "...";
  if (kind == InputKind::kBinary) {
    refuse_input(run,
                 shown +
                     "\ris not an announcements text: it holds binary data,\r"
                     "as a table, memo or index file does.\rNothing was changed.",
                 shown + de_text(s,
                                 "\rist kein Text mit Ank{u}ndigungen: die Datei enth{a}lt\r"
                                 "Bin{a}rdaten wie eine Tabelle, Memo- oder Indexdatei.\r"
                                 "Es wurde nichts ge{a}ndert."));
  } else {
    refuse_input(
        run,
        shown +
            "\ris not an announcements text: no line holds six\r"
            "fields separated by \";\".\rNothing was changed.",
        shown + de_text(s,
                        "\rist kein Text mit Ank{u}ndigungen: keine Zeile enth{a}lt\r"
                        "sechs durch \";\" getrennte Felder.\rEs wurde nichts ge{a}ndert."));
  }
  return in;
}

// The DOK table must be ours to change before the run changes anything: one that is in use by
// another program or read-only is reported now, naming the file and the OS code, while the
// log of the previous run and the scratch tables are still as they were. A missing table is
// left to the merge pass, which reports it as it always has. So is damage the merge would stop
// on (a header that does not add up, an index that does not fit the table): found now, it stops
// the run before the first write. Returns the width of its DOK field (0 when it can't be told),
// which every announcement's DOK must fit.
uint32_t check_dok_table(Run& run) {
  std::unique_ptr<File> dbf;
  int rc = os::kOk;
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    rc = retry_with_faults(
        run.env.faults, {dbfntx::kSubsystem, gen::kOpen, dbfntx::kSubOpenTable, "dok.dbf"},
        [&] { return run.fs.open("dok.dbf", OpenMode::kExclusiveReadWrite, &dbf); },
        {os::kFileNotFound});
  }
  if (rc != os::kOk) return 0;
  dbf.reset();  // the check opens it as the merge will
  // An import that did not finish (or an undo) is undone first, from its journal; one that does
  // not fit the files stops the run with nothing changed.
  {
    DOK_OP(run.trace, "ROLL_BACK");
    const JournalRestore back = roll_back_interrupted(run.fs, kDokTableName);
    if (!back.problem.empty()) {
      run.env.faults.raise(journal_fault(back));
      throw RunQuit{1};
    }
    run.rolled_back = back.done;
  }
  DOK_OP(run.trace, "CHECK_DOK");
  uint32_t width = 0;
  check_dok_files(run.env, kDokTableName, false, &width);
  return width;
}

// The fault of a log that can't be replaced.
const OpenFault kLogFault{runtime::kSubsystem, gen::kWrite, runtime::kSubWrite, kLogFileName};

// The log of the previous run is replaced by this one; when it can't be, the user must know
// (the old log, with its counts, would otherwise pass for this run's).
void erase_log(Run& run) {
  retry_with_faults(run.env.faults, kLogFault, [&] { return run.fs.erase(kLogFileName); },
                    {os::kFileNotFound});
}

// Before anything changes: a log that can't be replaced is reported now, not after the tables
// were made. False when the user went on without it (Default).
bool check_log(Run& run) {
  const int rc =
      retry_with_faults(run.env.faults, kLogFault,
                        [&] {
                          std::unique_ptr<File> log;
                          return run.fs.open(kLogFileName, OpenMode::kSharedReadWrite, &log);
                        },
                        {os::kFileNotFound});
  return rc == os::kOk || rc == os::kFileNotFound;
}

// A line the loader found unfit to merge: its number (from 1), why, and whether the table holds
// only its start.
struct LoadRejection {
  uint64_t line;
  Verdict verdict;
  bool cut;
};

// The loader's look at every line before it is stored: the line converted to our code page when
// the input is UTF-8 (its byte-order mark dropped), and whatever can't be staged whole noted.
LineHook line_hook(bool utf8, size_t width, uint64_t* line_no,
                   std::vector<LoadRejection>* rejections) {
  const auto reject = [=](Rejection r, bool cut) {
    rejections->push_back({*line_no, Verdict{r, r == Rejection::kLineTooLong ? width : 0}, cut});
  };
  if (!utf8) {
    return LineHook{.keep = width,
                    .line = [=](std::string_view line, bool longer, std::string* image) {
                      ++*line_no;
                      image->assign(line);
                      if (longer) reject(Rejection::kLineTooLong, true);
                    }};
  }
  // A character takes at most four bytes: a line of more is too long whatever it holds.
  return LineHook{.keep = 4 * width + kUtf8Bom.size(),
                  .line = [=](std::string_view line, bool longer, std::string* image) {
                    ++*line_no;
                    if (*line_no == 1 && line.starts_with(kUtf8Bom))
                      line.remove_prefix(kUtf8Bom.size());
                    const cp858::Utf8Decode decoded = cp858::decode_utf8_whole(line, image);
                    if (longer || image->size() > width) {
                      reject(Rejection::kLineTooLong, true);
                    } else if (decoded == cp858::Utf8Decode::kInvalid) {
                      reject(Rejection::kNotUtf8, false);
                    } else if (decoded == cp858::Utf8Decode::kUnmappable) {
                      reject(Rejection::kNotInCodePage, false);
                    }
                  }};
}

// The trace line of a rejected line: its number, the reason and the line as it was staged, its
// control characters made visible ("..." where only its start could be kept).
void trace_rejection(Run& run, uint64_t line_no, const Verdict& v, std::string_view line,
                     bool cut) {
  const bool en = run.settings.english;
  size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ' && !cut) --end;
  std::string text = en ? "Line " : "Zeile ";
  text += std::to_string(line_no);
  text += en ? " rejected: " : " abgewiesen: ";
  text += rejection_text(v, en);
  text += ": !";
  text += visible_controls_cp858(line.substr(0, end));
  text += cut ? "...!" : "!";
  run.trace_line(text);
}

// Loads the input's lines into the line table (work area 2), each judged by the loader's look
// first: returns the lines found unfit there. The input is closed on return.
std::vector<LoadRejection> load_lines(Run& run, Input& input) {
  WorkAreas& wa = run.areas;
  std::vector<LoadRejection> rejections;
  wa.select(2);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    wa.open("tempsatz", kScratch);
  }
  {
    DOK_OP(run.trace, "APPEND_TEXT");
    if (DbfTable* t = wa.current().table()) {
      if (input.file) {
        uint64_t line_no = 0;
        const LineHook hook = line_hook(input.encoding == InputEncoding::kUtf8,
                                        t->record_length() - 1, &line_no, &rejections);
        append_from_text(run.env, *t, *input.file, text_file_name(cp858::to_utf8(run.input)),
                         nullptr, &hook);
      }
    } else {
      raise_no_table(run);
    }
  }
  input.file.reset();
  wa.current().close();
  return rejections;
}

// The staged announcement's record in tempdok (work area 1), its fields found once.
class StagedWriter {
 public:
  explicit StagedWriter(WorkArea& area)
      : area_(area),
        dok_(area, "IMP_DOK"),
        occasion_(area, "IMP_ANLASS"),
        call_(area, "IMP_CALLS"),
        first_day_(area, "IMP_F_DATE"),
        last_day_(area, "IMP_T_DATE"),
        second_dok_(area, "IMP_B_DOK") {}

  void append(const Announcement& a) {
    area_.append_blank();
    dok_.put_text(a.dok);
    occasion_.put_text(a.occasion);
    call_.put_text(a.call);
    first_day_.put(Value::date(a.first_day));
    last_day_.put(Value::date(a.last_day));
    second_dok_.put_text(a.second_dok);
  }

 private:
  WorkArea& area_;
  FieldRef dok_, occasion_, call_, first_day_, last_day_, second_dok_;
};

// What a line must fit: the staging's fields, and the DOK field of the table it goes into.
LineLimits line_limits(WorkArea& lines, WorkArea& staged, uint32_t table_dok_width) {
  LineLimits limits;
  limits.line = lines.field_width_or("SATZ_INHAL", static_cast<uint32_t>(limits.line));
  limits.dok = staged.field_width_or("IMP_DOK", static_cast<uint32_t>(limits.dok));
  limits.occasion = staged.field_width_or("IMP_ANLASS", static_cast<uint32_t>(limits.occasion));
  limits.call = staged.field_width_or("IMP_CALLS", static_cast<uint32_t>(limits.call));
  limits.second_dok = staged.field_width_or("IMP_B_DOK", static_cast<uint32_t>(limits.second_dok));
  limits.table_dok = table_dok_width != 0 ? table_dok_width : limits.dok;
  return limits;
}

// Two-digit years in the input are read with the window starting at 1950; the run's own
// settings go back to four-digit years and keep that window for the rest of the run.
DateSettings input_dates(Run& run) {
  run.dates.set_century(false);
  run.dates.set_epoch(1950, run.env.faults);
  DateSettings input = run.dates;
  run.dates.set_century(true);
  return input;
}

// Every line of the line table (work area 2) judged and, when sound, appended to tempdok (work
// area 1) as its announcement; a rejected line traced and counted.
void stage_lines(Run& run, bool utf8, const std::vector<LoadRejection>& load_rejections,
                 uint32_t table_dok_width) {
  WorkAreas& wa = run.areas;
  WorkArea& lines = wa.area(2);
  if (utf8) run.trace_line(run.settings.say("Input read as UTF-8", "Eingabe als UTF-8 gelesen"));
  LookupRef satz_inhal(wa, run.env.faults, 2, "SATZ_INHAL");
  StagedWriter staged(wa.area(1));
  const LineLimits limits = line_limits(lines, wa.area(1), table_dok_width);
  const DateSettings dates = lines.eof() ? DateSettings() : input_dates(run);
  std::string dos_line;

  Progress progress =
      run_progress(run, "Splitting input lines", "Zerlege Eingabezeilen", lines.record_count());
  uint64_t line_no = 0;
  size_t next_load_rejection = 0;
  Announcement announcement;
  while (!lines.eof()) {
    stop::check();  // between two lines: a safe point to end the run at
    DOK_AT(run.trace);
    ++line_no;
    // Windows umlauts are converted byte for byte and never to or from ";": the converted line
    // splits into the converted pieces. A UTF-8 line came in converted.
    std::string_view line = satz_inhal.text();
    if (!utf8) {
      WIN2DOSUML(line, &dos_line);
      line = dos_line;
    }
    Verdict verdict;
    bool cut = false;
    if (next_load_rejection < load_rejections.size() &&
        load_rejections[next_load_rejection].line == line_no) {
      verdict = load_rejections[next_load_rejection].verdict;
      cut = load_rejections[next_load_rejection++].cut;
    } else {
      verdict = check_line(line, limits, dates, &announcement);
    }
    if (verdict) {
      wa.select(1);
      DOK_AT(run.trace);
      staged.append(announcement);
      wa.select(2);
    } else {
      trace_rejection(run, line_no, verdict, line, cut);
      ++run.counts.rejected;
    }
    lines.skip(1);
    progress.step(line_no);
  }
  progress.finish();
}

}  // namespace

bool staging_pass(Run& run) {
  WorkAreas& wa = run.areas;
  DOK_AT(run.trace);
  CLS(run.con);
  run.con.refresh();  // the cleared screen shows while the tables are made and the file loads
  Input input = open_input(run);
  if (input.refused) return false;
  const bool utf8 = input.encoding == InputEncoding::kUtf8;
  DOK_AT(run.trace);
  const uint32_t table_dok_width = check_dok_table(run);
  DOK_AT(run.trace);
  const bool log_usable = check_log(run);

  {
    DOK_OP(run.trace, "CREATE_DBF");
    CREATE_DBF(wa, "tempsatz", 1, kLineNames, kLineTypes, kLineWidths, kScratch);
  }
  {
    DOK_OP(run.trace, "CREATE_DBF");
    CREATE_DBF(wa, kStagingTable, 6, kStagedNames, kStagedTypes, kStagedWidths, kScratch);
  }
  const std::vector<LoadRejection> load_rejections = load_lines(run, input);

  DOK_AT(run.trace);
  if (log_usable) erase_log(run);

  wa.select(2);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    wa.open("tempsatz", kScratch);
  }
  wa.current().go_top();
  wa.select(1);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    wa.open(kStagingTable, kScratch);
  }
  DOK_AT(run.trace);
  CLS(run.con);
  wa.select(2);

  stage_lines(run, utf8, load_rejections, table_dok_width);

  DOK_AT(run.trace);
  wa.close(2);
  wa.close(1);
  run.fs.erase("tempsatz.dbf");
  return true;
}

}  // namespace dok
