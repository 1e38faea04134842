// The staging pass: the chosen input file, line by line, into tempsatz, then each line cut at
// ";" into the six fields of a tempdok record.
#include "app/areas.h"
#include "app/import_run.h"
#include "app/input_check.h"
#include "app/input_file.h"
#include "app/line_check.h"
#include "app/run_progress.h"
#include "app/split_del.h"
#include "app/staging_schema.h"
#include "base/stop_request.h"
#include "console/console.h"
#include "fs/names.h"
#include "lang/message_box.h"
#include "log/log.h"
#include "settings/journal_messages.h"
#include "tables/dates.h"
#include "tables/dbf.h"
#include "tables/dok_table.h"
#include "tables/driver_codes.h"
#include "tables/field_ref.h"
#include "tables/open_retry.h"
#include "tables/sdf.h"
#include "text/cp858.h"
#include "text/encoding.h"
#include "text/input_decode.h"
#include "text/visible.h"

namespace dok {
namespace {

// The input's name as the file system takes it: the chooser hands it over in our code page, the
// command line as it is.
std::string input_name(const Run& run) {
  return run.named_input.empty() ? cp858::to_utf8(run.input) : run.named_input;
}

// tempsatz and tempdok are ours and live for one run (tempdok is left for inspection only).
constexpr DbfTable::OpenOptions kScratch{.scratch = true};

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
  std::string file_name;  // as the file system has it: UTF-8, ".txt" added where the rule says
  InputEncoding encoding = InputEncoding::kWindows1252;
  bool refused = false;  // not an announcements text: the user saw why
};

// Reads up to block->size() bytes of the input at offset `at` (a sequential read still starts
// at the beginning), a failure being the loader's read fault (retry and default offered); the
// block is cut to what was read. False when the read was given up.
bool read_input_block(Run& run, File& file, uint64_t at, std::string* block) {
  size_t got = 0;
  const int rc = retry_with_faults(
      run.env.faults, {sdf::kSubsystem, gen::kRead, sdf::kSubRead, text_file_name(input_name(run))},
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

// A message box of the refusal of the input; a key ends it. A file from the list sends the user
// back to the list; one named on the command line ends the run (exit code 1).
void refuse_input(Run& run, const std::string& en, const std::string& de) {
  if (!run.named_input.empty()) refuse_run(run, en, de);
  const bool english = run.settings.english;
  LANG_MESSAGEBOX(run.con, english, "dokimport", english ? en : de);
}

// The input's name as the box shows it, on a line of its own (the box has 56 columns): a name
// from the list as it is, cut at its end; a path from the command line with its control
// characters made visible, cut at its start, where the folders are.
std::string shown_input(const Run& run) {
  constexpr size_t kWidth = 56;
  if (run.named_input.empty()) {
    std::string shown = run.input;
    if (shown.size() > kWidth) shown = shown.substr(0, kWidth - 3) + "...";
    return shown;
  }
  std::string shown = visible_controls_cp858(cp858::from_utf8(run.named_input));
  if (shown.size() > kWidth) shown = "..." + shown.substr(shown.size() - (kWidth - 3));
  return shown;
}

// A file named on the command line must be there and be a file. Refuses it (and ends the run)
// when it is missing, a folder or anything else but a regular file; any other trouble is left to
// the open, which reports it. The name is looked at as given and as the loader reads it.
void check_named_input(Run& run, const std::string& name) {
  auto probe = [&](const std::string& n) {
    std::unique_ptr<File> f;
    return run.fs.open(n, OpenMode::kSharedReadOnly, &f);
  };
  const SpecialChars& s = run.settings.letters;
  const std::string shown = shown_input(run);
  const std::string read = text_file_name(name);
  int rc = probe(name);
  if (rc != os::kNotARegularFile && read != name) rc = probe(read);
  if (rc == os::kFileNotFound || rc == os::kPathNotFound) {
    refuse_input(run, shown + "\rdoes not exist.\rNothing was changed.",
                 shown + de_text(s, "\rgibt es nicht.\rEs wurde nichts ge{a}ndert."));
  }
  if (rc == os::kNotARegularFile) {
    refuse_input(run, shown + "\ris a folder or no ordinary file.\rNothing was changed.",
                 shown + de_text(s,
                                 "\rist ein Ordner oder keine gew{o}hnliche Datei.\r"
                                 "Es wurde nichts ge{a}ndert."));
  }
}

// Opens the input and makes sure it is an announcements text, before anything is created or
// the log erased.
Input open_input(Run& run) {
  const SpecialChars& s = run.settings.letters;
  Input in;
  const std::string name = input_name(run);
  if (!run.named_input.empty()) check_named_input(run, name);
  {
    // A file from the list must be one the list offers; one named on the command line may be
    // anywhere.
    DOK_OP(run.trace, "OPEN_TEXT");
    in.file = run.named_input.empty()
                  ? open_text_file(run.env, name,
                                   [&](const std::string& n) { return check_listed(run.fs, n); })
                  : open_text_file(run.env, name);
  }
  if (!in.file) return in;
  in.file_name = text_file_name(name);
  // A first block given up counts as text: the loader reads, and reports, again. A UTF-16 file
  // is looked at as the text it holds.
  std::string first(kInputCheckBytes, '\0');
  read_input_block(run, *in.file, 0, &first);
  const bool utf16_le = first.starts_with(kUtf16LeBom);
  const bool utf16_be = first.starts_with(kUtf16BeBom);
  const InputKind kind =
      input_kind(utf16_le || utf16_be ? utf16_head_as_utf8(first, utf16_be) : first);
  if (kind == InputKind::kText) {
    in.encoding = utf16_le   ? InputEncoding::kUtf16Le
                  : utf16_be ? InputEncoding::kUtf16Be
                             : sniff_encoding(run, *in.file);
    return in;
  }
  (void)in.file->close();  // only read: nothing of ours to lose
  in.file.reset();
  in.refused = true;
  // The name on a line of its own, then the reason.
  const std::string shown = shown_input(run);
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
TableCheck check_dok_table(Run& run) {
  std::unique_ptr<File> dbf;
  const std::string name = dok_file_name(kTableExtension);
  int rc = os::kOk;
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    rc = retry_with_faults(run.env.faults,
                           {dbfntx::kSubsystem, gen::kOpen, dbfntx::kSubOpenTable, name},
                           [&] { return run.fs.open(name, OpenMode::kExclusiveReadWrite, &dbf); },
                           {os::kFileNotFound});
  }
  if (rc != os::kOk) return {};
  dbf.reset();  // the check opens it as the merge will
  TableCheck check;
  // An import that did not finish (or an undo) is undone first, from its journal; one that does
  // not fit the files stops the run with nothing changed.
  {
    DOK_OP(run.trace, "ROLL_BACK");
    const JournalRestore back = roll_back_interrupted(run.fs, kDokTableName);
    if (back.refused()) {
      run.env.faults.raise(journal_fault(back));
      throw RunQuit{1};
    }
    check.rolled_back = back.done;
  }
  DOK_OP(run.trace, "CHECK_DOK");
  (void)check_dok_files(run.env, kDokTableName, false,
                        &check.dok_width);  // each problem was its fault
  return check;
}

// The fault of a log that can't be replaced.
const OpenFault kLogFault{runtime::kSubsystem, gen::kWrite, runtime::kSubWrite, kLogFileName};

// The log of the previous run is replaced by this one; when it can't be, the user must know
// (the old log, with its counts, would otherwise pass for this run's).
void erase_log(Run& run) {
  // Default, answered to its fault, goes on with the lines after the old ones.
  (void)retry_with_faults(run.env.faults, kLogFault, [&] { return run.fs.erase(kLogFileName); },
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

// The log's first lines, when the run is not an import in the current folder's tables: the
// tables' folder when it is the program's own, and that the run is a preview.
void note_run_kind(Run& run) {
  if (!run.tables_folder.empty()) {
    run.log_line(run.settings.say("Tables of the program's folder: ",
                                  "Tabellen aus dem Ordner des Programms: ") +
                 visible_controls_cp858(cp858::from_utf8(run.tables_folder)));
  }
  if (run.settings.preview) {
    const std::string dbf = dok_file_name(kTableExtension);
    const std::string dbt = dok_file_name(kMemoExtension);
    const std::string ntx = dok_file_name(kIndexExtension);
    run.log_line(run.settings.english
                     ? "Preview: " + dbf + ", " + dbt + " and " + ntx + " are not changed"
                     : "Vorschau: " + dbf + ", " + dbt + " und " + ntx + " werden nicht geaendert");
  }
}

// What the loader's look found in a line: why it can't be merged (the verdict), or how many of
// its typographic characters were written as their plain forms.
struct LoadNote {
  uint64_t line;
  Verdict verdict;
  bool cut;  // the table holds only the line's start
  size_t plain_forms;
  std::vector<size_t> text_quotes;  // where '"' stands for a typographic quote
};

// The loader's look at every line before it is stored: the line converted from the input's
// encoding to our code page (a UTF-8 byte-order mark dropped), and whatever can't be staged
// whole noted.
LineHook line_hook(InputEncoding encoding, size_t width, uint64_t* line_no,
                   std::vector<LoadNote>* notes) {
  // A character takes at most four bytes of UTF-8: a line of more is too long whatever it holds.
  const bool single_byte =
      encoding == InputEncoding::kWindows1252 || encoding == InputEncoding::kCodePage858;
  return LineHook{
      .keep = single_byte ? width : 4 * width + kUtf8Bom.size(),
      .line = [=](std::string_view line, bool longer, std::string* image) {
        ++*line_no;
        if (*line_no == 1 && encoding == InputEncoding::kUtf8 && line.starts_with(kUtf8Bom))
          line.remove_prefix(kUtf8Bom.size());
        const DecodedLine d = decode_line(encoding, line, image);
        Verdict v;
        const bool cut = longer || image->size() > width;
        if (cut) {
          v = Verdict{.reason = Rejection::kLineTooLong, .limit = width};
        } else if (d.status == DecodedLine::Status::kInvalid) {
          v = Verdict{.reason = is_utf16(encoding) ? Rejection::kNotUtf16 : Rejection::kNotUtf8};
        } else if (d.status == DecodedLine::Status::kUnmappable) {
          v = Verdict{.reason = Rejection::kNotInCodePage};
        }
        // A UTF-16 file reaches us as UTF-8: its columns are right, its bytes are not its own.
        if (v.reason == Rejection::kNotUtf8 || v.reason == Rejection::kNotInCodePage) {
          v.column = d.column;
          v.character = d.character;
        }
        if (v.rejected() || d.plain_forms > 0)
          notes->push_back({*line_no, v, cut, d.plain_forms, d.text_quotes});
      }};
}

// A line of the log about input line line_no: "Line N <what>: !the line!", the line as it was
// staged with its control characters made visible ("..." where only its start could be kept).
void log_input_line(Run& run, uint64_t line_no, std::string_view what, std::string_view line,
                    bool cut) {
  size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ' && !cut) --end;
  std::string text = run.settings.say("Line ", "Zeile ");
  text += std::to_string(line_no);
  text += what;
  text += ": !";
  text += visible_controls_cp858(line.substr(0, end));
  text += cut ? "...!" : "!";
  run.log_line(text);
}

void log_rejection(Run& run, uint64_t line_no, const Verdict& v, std::string_view line, bool cut) {
  const bool en = run.settings.english;
  const std::string reason = rejection_text(v, en);
  log_input_line(run, line_no, (en ? " rejected: " : " abgewiesen: ") + reason, line, cut);
  if (run.settings.preview) run.report.rejected.push_back({line_no, reason});
}

// Loads the input's lines into the line table (Area::kLines), each judged by the loader's look
// first: returns what it found to say about lines. The input is closed on return.
std::vector<LoadNote> load_lines(Run& run, Input& input) {
  WorkAreas& wa = run.areas;
  std::vector<LoadNote> notes;
  select_area(wa, Area::kLines);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    (void)wa.open(kLineTable, kScratch);  // one that did not open was its fault
  }
  {
    DOK_OP(run.trace, "APPEND_TEXT");
    if (DbfTable* t = wa.current().table()) {
      if (input.file) {
        uint64_t line_no = 0;
        const LineHook hook = line_hook(input.encoding, t->record_length() - 1, &line_no, &notes);
        if (is_utf16(input.encoding)) {
          Utf16AsUtf8File text(*input.file, input.encoding == InputEncoding::kUtf16Be);
          append_from_text(run.env, *t, text, input.file_name, nullptr, &hook);
        } else {
          append_from_text(run.env, *t, *input.file, input.file_name, nullptr, &hook);
        }
      }
    } else {
      raise_no_table(run);
    }
  }
  input.file.reset();
  wa.current().close();
  return notes;
}

// What a line must fit: the staging's fields, and the DOK field of the table it goes into.
LineLimits line_limits(WorkArea& lines, WorkArea& staged, uint32_t table_dok_width) {
  const auto width = [](WorkArea& area, const ScratchField& f) {
    return area.field_width_or(f.name, static_cast<uint32_t>(f.width));
  };
  LineLimits limits;
  limits.line = width(lines, kLineField);
  limits.dok = width(staged, kStagedDok);
  limits.occasion = width(staged, kStagedOccasion);
  limits.call = width(staged, kStagedCall);
  limits.second_dok = width(staged, kStagedSecondDok);
  limits.table_dok = table_dok_width != 0 ? table_dok_width : limits.dok;
  return limits;
}

// Two-digit years in the input are read with the window starting at 1950; the run's own
// settings go back to four-digit years and keep that window for the rest of the run.
DateSettings input_dates(Run& run) {
  run.dates.set_century(false);
  (void)run.dates.set_epoch(1950, run.env.faults);  // a year it always takes
  DateSettings input = run.dates;
  run.dates.set_century(true);
  return input;
}

// Every line of the line table (Area::kLines) judged and, when sound, appended to tempdok
// (Area::kStaged) as its fields; a rejected line logged and counted. Returns the numbers of the
// rejected lines.
std::vector<uint64_t> stage_lines(Run& run, InputEncoding encoding,
                                  const std::vector<LoadNote>& load_notes,
                                  uint32_t table_dok_width) {
  WorkAreas& wa = run.areas;
  WorkArea& lines = area_of(wa, Area::kLines);
  if (encoding == InputEncoding::kUtf8)
    run.trace_line(run.settings.say("Input read as UTF-8", "Eingabe als UTF-8 gelesen"));
  if (is_utf16(encoding))
    run.trace_line(run.settings.say("Input read as UTF-16", "Eingabe als UTF-16 gelesen"));
  LookupRef satz_inhal(lines, run.env.faults, kLineField.name);
  StagedRecord staged(area_of(wa, Area::kStaged));
  const LineLimits limits = line_limits(lines, area_of(wa, Area::kStaged), table_dok_width);
  const DateSettings dates = lines.eof() ? DateSettings() : input_dates(run);
  const bool en = run.settings.english;

  Progress progress =
      run_progress(run, "Splitting input lines", "Zerlege Eingabezeilen", lines.record_count());
  uint64_t line_no = 0;
  size_t next_note = 0;
  bool first_line = true;  // no line but empty ones so far: a title row may come
  std::vector<uint64_t> rejected;
  LineFields fields;
  while (!lines.eof()) {
    stop::check();  // between two lines: a safe point to end the run at
    DOK_AT(run.trace);
    ++line_no;
    // The line came in converted to our code page.
    const std::string_view line = satz_inhal.text();
    static const LoadNote kNothing{};
    const LoadNote& note = next_note < load_notes.size() && load_notes[next_note].line == line_no
                               ? load_notes[next_note++]
                               : kNothing;
    Verdict verdict = note.verdict;
    if (!verdict.rejected())
      verdict = check_line(line, limits, dates, first_line, &fields, note.text_quotes);
    if (verdict.skip != Skip::kEmpty) first_line = false;
    if (verdict) {
      if (note.plain_forms > 0) {
        log_input_line(run, line_no,
                       en ? ": typographic quotes, dashes or ellipses written as ' \" - ..."
                          : ": typografische Anfuehrungszeichen, Striche oder Auslassungspunkte "
                            "als ' \" - ... geschrieben",
                       line, false);
      }
      DOK_AT(run.trace);
      staged.append(fields);
    } else if (verdict.skip == Skip::kEmpty) {
      ++run.counts.empty;
    } else if (verdict.skip == Skip::kTitle) {
      log_input_line(run, line_no, en ? " skipped: title row" : " uebersprungen: Titelzeile", line,
                     false);
    } else {
      log_rejection(run, line_no, verdict, line, note.cut);
      ++run.counts.rejected;
      rejected.push_back(line_no);
    }
    lines.skip(1);
    progress.step(line_no);
  }
  progress.finish();
  return rejected;
}

// NAME.rejected.txt beside the input NAME.EXT: where the rejected lines go.
std::string rejected_file_name(const std::string& input_name) {
  const size_t slash = input_name.find_last_of('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = input_name.find_last_of('.');
  const size_t end = dot != std::string::npos && dot > base ? dot : input_name.size();
  return input_name.substr(0, end) + ".rejected.txt";
}

// The rejected lines, as they stand in the input, into NAME.rejected.txt for the user to fix and
// import; a file of that name left by an earlier run goes when nothing was rejected. A file that
// can't be written (or removed) is the write fault naming it: Retry tries again, Default goes on
// without it (the summary then names none).
void write_rejected_lines(Run& run, const Input& input, const std::vector<uint64_t>& rejected) {
  if (input.file_name.empty()) return;
  const std::string name = rejected_file_name(input.file_name);
  const OpenFault fault{runtime::kSubsystem, gen::kWrite, runtime::kSubWrite, name};
  if (rejected.empty()) {
    (void)retry_with_faults(run.env.faults, fault, [&] { return run.fs.erase(name); },
                            {os::kFileNotFound});
    return;
  }
  // The input is read again, as the loader read it, for the lines' bytes as they stand.
  const int rc = retry_with_faults(run.env.faults, fault, [&] {
    std::unique_ptr<File> in;
    if (const int open = run.fs.open(input.file_name, OpenMode::kSharedReadOnly, &in);
        open != os::kOk)
      return open;
    std::unique_ptr<File> out;
    if (const int create = run.fs.create(name, &out); create != os::kOk) return create;
    uint64_t size = 0;
    if (const int copy = copy_lines(*in, input.encoding, rejected, *out, &size); copy != os::kOk)
      return copy;
    if (const int flush = out->flush(); flush != os::kOk) return flush;
    return out->close();
  });
  if (rc == os::kOk) run.rejected_file = cp858::from_utf8(name);
}

}  // namespace

void erase_scratch_table(Run& run, const std::string& name) {
  const OpenFault fault{dbfntx::kSubsystem, gen::kWrite, dbfntx::kSubWrite, name};
  (void)retry_with_faults(run.env.faults, fault, [&] { return run.fs.erase(name); },
                          {os::kFileNotFound});
}

std::optional<TableCheck> staging_pass(Run& run) {
  DOK_PROC(run.trace, "STAGING_PASS");
  WorkAreas& wa = run.areas;
  DOK_AT(run.trace);
  CLS(run.con);
  run.con.refresh();  // the cleared screen shows while the tables are made and the file loads
  Input input = open_input(run);
  if (input.refused) return std::nullopt;
  DOK_AT(run.trace);
  const TableCheck table = check_dok_table(run);
  DOK_AT(run.trace);
  const bool log_usable = check_log(run);

  {
    DOK_OP(run.trace, "CREATE_DBF");
    create_scratch_table(wa, kLineTable, kLineFields);
  }
  {
    DOK_OP(run.trace, "CREATE_DBF");
    create_scratch_table(wa, kStagingTable, kStagedFields);
  }
  const std::vector<LoadNote> load_notes = load_lines(run, input);

  DOK_AT(run.trace);
  if (log_usable) erase_log(run);
  note_run_kind(run);

  select_area(wa, Area::kLines);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    (void)wa.open(kLineTable, kScratch);  // one that did not open was its fault
  }
  wa.current().go_top();
  select_area(wa, Area::kStaged);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    (void)wa.open(kStagingTable, kScratch);  // one that did not open was its fault
  }
  DOK_AT(run.trace);
  CLS(run.con);
  select_area(wa, Area::kLines);

  const std::vector<uint64_t> rejected =
      stage_lines(run, input.encoding, load_notes, table.dok_width);
  DOK_AT(run.trace);
  write_rejected_lines(run, input, rejected);

  DOK_AT(run.trace);
  close_area(wa, Area::kLines);
  close_area(wa, Area::kStaged);
  erase_scratch_table(run, std::string(kLineTable) + kTableExtension);
  return table;
}

}  // namespace dok
