/*
 * Keeps the bridge's tables in a database through ODBC. A call that reaches the database opens its
 * own Connection and closes it on return, so calls share only the connection text and the label.
 * replace checks the whole push first, then with autocommit off drops, creates and fills each
 * table; readAll lists the user tables and reads them cell by cell; describe only names and
 * counts. Text passes through toDriver and fromDriver at the edge, and lengths need care: some
 * ODBC calls count bytes, others characters.
 */
#include "odbc_store.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <vector>

namespace qv::bridge {

namespace {

using nlohmann::json;

// Text crosses ODBC as UTF-16 on Windows (the Access driver's ANSI side would lose accents) and
// as UTF-8 elsewhere (unixODBC's narrow calls, which the SQLite driver reads as UTF-8).
#ifdef _WIN32
using Unit = SQLWCHAR;
constexpr SQLSMALLINT kCText = SQL_C_WCHAR;
// The first call measures, the second fills. Empty text returns before them, since the API fails
// on a length of 0.
std::basic_string<Unit> toDriver(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return std::basic_string<Unit>(out.begin(), out.end());
}
std::string fromDriver(const Unit* text, std::size_t units) {
  if (!units) return {};
  const auto* w = reinterpret_cast<const wchar_t*>(text);
  int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(units), out.data(), n, nullptr, nullptr);
  return out;
}
// Picks the wide form of an ODBC function: QV_ODBC(SQLTables) is SQLTablesW here and plain
// SQLTables elsewhere.
#define QV_ODBC(name) name##W
#else
using Unit = SQLCHAR;
constexpr SQLSMALLINT kCText = SQL_C_CHAR;
std::basic_string<Unit> toDriver(const std::string& utf8) { return std::basic_string<Unit>(utf8.begin(), utf8.end()); }
std::string fromDriver(const Unit* text, std::size_t units) { return std::string(reinterpret_cast<const char*>(text), units); }
#define QV_ODBC(name) name
#endif

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Reads the first record the handle holds, as the five-character SQLSTATE and the driver's
// message. Call it straight after the failure: the next ODBC call on the handle clears its
// records.
std::string diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  Unit state[6] = {};
  Unit text[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (!succeeded(QV_ODBC(SQLGetDiagRec)(type, handle, 1, state, &native, text, 1024, &length))) return "erreur ODBC";
  // The length is that of the full message and may exceed the buffer: of 1500 characters only 1023
  // are taken, the last place being the terminator's.
  return fromDriver(state, 5) + " " + fromDriver(text, static_cast<std::size_t>(std::clamp<SQLSMALLINT>(length, 0, 1023)));
}

Error dbError(const std::string& what, SQLSMALLINT type, SQLHANDLE handle) {
  return Error{what + " : " + diagnostic(type, handle), 500};
}

// One connection, closed with its handles whatever happens.
class Connection {
 public:
  // The order is ODBC's own: disconnect, then free the connection handle, then the environment.
  // open_ keeps a connection that failed to open from being disconnected.
  ~Connection() {
    if (dbc_) {
      if (open_) SQLDisconnect(dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  // Early returns leave handles already allocated to the destructor. Call it once per object, as a
  // second call would overwrite them.
  Status open(const std::string& text) {
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) return Error{"ODBC indisponible.", 500};
    // The version has to be set before a connection handle is allocated; the driver manager
    // refuses the allocation otherwise.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) return Error{"ODBC indisponible.", 500};
    auto in = toDriver(text);
    Unit out[1024];
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = QV_ODBC(SQLDriverConnect)(dbc_, nullptr, in.data(), static_cast<SQLSMALLINT>(in.size()), out, 1024,
                                             &outLength, SQL_DRIVER_NOPROMPT);
    if (!succeeded(rc)) return dbError("Base de données inaccessible", SQL_HANDLE_DBC, dbc_);
    open_ = true;
    return okStatus();
  }
  SQLHDBC handle() const { return dbc_; }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool open_ = false;
};

// Frees its handle at the end of its scope, which must come before the end of the Connection it
// was made on.
class Statement {
 public:
  explicit Statement(SQLHDBC dbc) { SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_); }
  ~Statement() {
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  }
  SQLHSTMT handle() const { return stmt_; }
  Status run(const std::string& sql) {
    auto text = toDriver(sql);
    if (!succeeded(QV_ODBC(SQLExecDirect)(stmt_, text.data(), static_cast<SQLINTEGER>(text.size())))) {
      return dbError("Requête refusée (" + sql.substr(0, 80) + ")", SQL_HANDLE_STMT, stmt_);
    }
    return okStatus();
  }

 private:
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The names of the user tables, as the database spells them.
Result<std::vector<std::string>> tableNames(SQLHDBC dbc) {
  Statement st(dbc);
  // Spelled letter by letter to fit either width of Unit, and not const because SQLTables takes a
  // plain pointer. The filter leaves out views and system tables.
  Unit kind[] = {'T', 'A', 'B', 'L', 'E', 0};
  if (!succeeded(QV_ODBC(SQLTables)(st.handle(), nullptr, 0, nullptr, 0, nullptr, 0, kind, SQL_NTS))) {
    return dbError("Liste des tables illisible", SQL_HANDLE_STMT, st.handle());
  }
  std::vector<std::string> names;
  while (succeeded(SQLFetch(st.handle()))) {
    Unit name[256];
    SQLLEN length = 0;
    if (succeeded(SQLGetData(st.handle(), 3, kCText, name, sizeof name, &length)) && length > 0) {
      names.push_back(fromDriver(name, static_cast<std::size_t>(length) / sizeof(Unit)));
    }
  }
  return names;
}

// A text cell, read in pieces: DonneesJson and the snapshot are long.
std::optional<std::string> textCell(SQLHSTMT st, SQLUSMALLINT column, bool& failed) {
  // Pieces are joined before conversion, since a cut may fall inside a character.
  std::basic_string<Unit> whole;
  Unit piece[4096];
  for (;;) {
    SQLLEN length = 0;
    SQLRETURN rc = SQLGetData(st, column, kCText, piece, sizeof piece, &length);
    if (rc == SQL_NO_DATA) break;
    if (!succeeded(rc)) {
      failed = true;
      return std::nullopt;
    }
    // A null is told apart from an empty text, which has length 0 and comes back as an empty
    // string.
    if (length == SQL_NULL_DATA) return std::nullopt;
    // One unit of the buffer is the terminator's, so a full piece holds 4095. The length is what
    // was left before this call: 10000 units arrive as 4095, 4095 and 1810, the last with
    // SQL_SUCCESS. SQL_NO_TOTAL means the driver cannot tell, and the piece is taken as full.
    const std::size_t room = sizeof piece / sizeof(Unit) - 1;
    const std::size_t got = (length == SQL_NO_TOTAL || static_cast<std::size_t>(length) / sizeof(Unit) > room)
                                ? room
                                : static_cast<std::size_t>(length) / sizeof(Unit);
    whole.append(piece, got);
    if (rc == SQL_SUCCESS) break;
  }
  return fromDriver(whole.data(), whole.size());
}

bool numericType(SQLSMALLINT type) {
  switch (type) {
    case SQL_DOUBLE: case SQL_FLOAT: case SQL_REAL: case SQL_INTEGER: case SQL_SMALLINT: case SQL_TINYINT:
    case SQL_BIGINT: case SQL_NUMERIC: case SQL_DECIMAL: case SQL_BIT:
      return true;
    default:
      return false;
  }
}

// A number column holding something that is not a number gives that text, for the page to name.
json cellValue(SQLHSTMT st, SQLUSMALLINT column, SQLSMALLINT type, bool& failed) {
  std::optional<std::string> text = textCell(st, column, failed);
  if (!text) return nullptr;
  if (numericType(type)) {
    std::string t = *text;
    // strtod wants a point in the C locale, so "1,5" gives 1.5. Only the copy is changed: "1,2,3",
    // which strtod leaves half read, goes out as it was.
    std::replace(t.begin(), t.end(), ',', '.');
    char* end = nullptr;
    double n = std::strtod(t.c_str(), &end);
    if (!t.empty() && end && *end == '\0' && std::isfinite(n)) return n;
  }
  return *text;
}

Result<json> readTable(SQLHDBC dbc, const std::string& name) {
  Statement st(dbc);
  if (Status s = st.run("SELECT * FROM [" + name + "]"); !s) return s.failure();
  SQLSMALLINT count = 0;
  SQLNumResultCols(st.handle(), &count);
  json cols = json::array();
  std::vector<SQLSMALLINT> types;
  for (SQLUSMALLINT i = 1; i <= count; ++i) {
    Unit colName[256];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    QV_ODBC(SQLDescribeCol)(st.handle(), i, colName, 256, &nameLength, &type, &size, &digits, &nullable);
    // SQLDescribeCol counts characters, not bytes, so nothing is divided by the unit size. A
    // longer name reports its full length, hence the cap at 255.
    cols.push_back(fromDriver(colName, static_cast<std::size_t>(std::clamp<SQLSMALLINT>(nameLength, 0, 255))));
    types.push_back(type);
  }
  json rows = json::array();
  while (succeeded(SQLFetch(st.handle()))) {
    json row = json::array();
    bool failed = false;
    // ODBC numbers columns from 1, types from 0. Reading left to right matters: a driver may
    // refuse SQLGetData on an earlier column.
    for (SQLUSMALLINT i = 1; i <= count; ++i) row.push_back(cellValue(st.handle(), i, types[i - 1], failed));
    if (failed) return dbError("Table « " + name + " » illisible", SQL_HANDLE_STMT, st.handle());
    rows.push_back(std::move(row));
  }
  return json{{"name", name}, {"cols", cols}, {"rows", rows}};
}

// Checks what insertRows and replaceAll take for granted, before a connection exists: names fit
// for SQL text, at least one column, a type "T" or "N", and rows as long as the column list,
// because insertRows indexes each row by column.
Status checkTables(const json& tables) {
  for (const json& t : tables) {
    if (!t.is_object() || !t.contains("name") || !t["name"].is_string() || !plainName(t["name"]) ||
        !t.contains("cols") || !t["cols"].is_array() || t["cols"].empty() || !t.contains("rows") ||
        !t["rows"].is_array()) {
      return Error{"Envoi illisible : table mal décrite.", 400};
    }
    for (const json& c : t["cols"]) {
      if (!c.is_object() || !c.contains("n") || !c["n"].is_string() || !plainName(c["n"]) || !c.contains("t") ||
          (c["t"] != "T" && c["t"] != "N")) {
        return Error{"Envoi illisible : colonne mal décrite dans « " + t["name"].get<std::string>() + " ».", 400};
      }
    }
    for (const json& r : t["rows"]) {
      if (!r.is_array() || r.size() != t["cols"].size()) {
        return Error{"Envoi illisible : ligne incomplète dans « " + t["name"].get<std::string>() + " ».", 400};
      }
    }
  }
  return okStatus();
}

// One row's values held while the statement runs.
struct Bound {
  std::basic_string<Unit> text;
  double number = 0;
  SQLLEN indicator = 0;
};

// One INSERT is prepared with a '?' per column and run once per row: columns "Id" and "Nom" of
// "Eleves" give INSERT INTO [Eleves] ([Id], [Nom]) VALUES (?, ?). Only names enter the text; cell
// values go by parameters.
Status insertRows(SQLHDBC dbc, const json& table) {
  const json& cols = table["cols"];
  std::string sql = "INSERT INTO [" + table["name"].get<std::string>() + "] (";
  std::string marks;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    sql += (i ? ", [" : "[") + cols[i]["n"].get<std::string>() + "]";
    marks += i ? ", ?" : "?";
  }
  sql += ") VALUES (" + marks + ")";
  Statement st(dbc);
  auto text = toDriver(sql);
  if (!succeeded(QV_ODBC(SQLPrepare)(st.handle(), text.data(), static_cast<SQLINTEGER>(text.size())))) {
    return dbError("Insertion refusée", SQL_HANDLE_STMT, st.handle());
  }
  // Sized once and never resized: ODBC keeps the addresses bound below and reads them at
  // SQLExecute.
  std::vector<Bound> values(cols.size());
  for (const json& row : table["rows"]) {
    for (std::size_t i = 0; i < cols.size(); ++i) {
      const json& v = row[i];
      Bound& b = values[i];
      const auto param = static_cast<SQLUSMALLINT>(i + 1);
      SQLRETURN rc;
      if (cols[i]["t"] == "N") {
        // A boolean becomes 1 or 0; what is neither number nor boolean, a text "12" included, is
        // stored as null.
        const bool present = v.is_number() || v.is_boolean();
        b.number = v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : present ? v.get<double>() : 0.0;
        b.indicator = present ? 0 : SQL_NULL_DATA;
        rc = SQLBindParameter(st.handle(), param, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &b.number, 0,
                              &b.indicator);
      } else {
        // Values other than text are stored as their JSON, so 5 becomes "5" and true "true". The
        // text must stay in b until SQLExecute reads it, and a new row's text may lie elsewhere in
        // memory, so each row binds again.
        b.text = v.is_null() ? std::basic_string<Unit>() : toDriver(v.is_string() ? v.get<std::string>() : v.dump());
        b.indicator = v.is_null() ? SQL_NULL_DATA : static_cast<SQLLEN>(b.text.size() * sizeof(Unit));
#ifdef _WIN32
        const SQLSMALLINT sqlType = SQL_WLONGVARCHAR;
#else
        const SQLSMALLINT sqlType = SQL_LONGVARCHAR;
#endif
        // The column size is in characters and at least 1 even for an empty text, while the buffer
        // length and the indicator are in bytes.
        rc = SQLBindParameter(st.handle(), param, SQL_PARAM_INPUT, kCText, sqlType,
                              std::max<SQLULEN>(1, b.text.size()), 0, b.text.data(),
                              static_cast<SQLLEN>(b.text.size() * sizeof(Unit)), &b.indicator);
      }
      if (!succeeded(rc)) return dbError("Valeur refusée", SQL_HANDLE_STMT, st.handle());
    }
    if (!succeeded(SQLExecute(st.handle()))) {
      return dbError("Ligne refusée dans « " + table["name"].get<std::string>() + " »", SQL_HANDLE_STMT, st.handle());
    }
  }
  return okStatus();
}

Status replaceAll(SQLHDBC dbc, const json& tables) {
  auto names = tableNames(dbc);
  if (!names) return names.failure();
  for (const json& t : tables) {
    const std::string name = t["name"];
    for (const std::string& existing : names.value()) {
      // Compared without case, as "eleves" and "Eleves" are one table to the database, and dropped
      // under the database's own spelling. Tables the push does not name are left alone.
      if (lower(existing) != lower(name)) continue;
      Statement drop(dbc);
      if (Status s = drop.run("DROP TABLE [" + existing + "]"); !s) return s;
    }
    // LONGTEXT and DOUBLE: Access's memo and double; SQLite reads them as TEXT and REAL.
    std::string sql = "CREATE TABLE [" + name + "] (";
    for (std::size_t i = 0; i < t["cols"].size(); ++i) {
      sql += (i ? ", [" : "[") + t["cols"][i]["n"].get<std::string>() + "] " +
             (t["cols"][i]["t"] == "N" ? "DOUBLE" : "LONGTEXT");
    }
    Statement create(dbc);
    if (Status s = create.run(sql + ")"); !s) return s;
    if (Status s = insertRows(dbc, t); !s) return s;
  }
  return okStatus();
}

}  // namespace

// Identifiers cannot be SQL parameters, so this rule stands between a name in a push and the SQL
// text: 1 to 64 letters, digits or '_'. "Eleves; DROP" fails at the ';'.
bool plainName(const std::string& name) {
  return !name.empty() && name.size() <= 64 &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

std::string connectionFor(const std::string& file) {
  // Taken from the last dot on, in lower case: "Ecole.ACCDB" gives ".accdb". A name without a dot
  // gives an empty extension and so the SQLite driver.
  const std::string ext = lower(file.substr(file.find_last_of('.') == std::string::npos ? file.size() : file.find_last_of('.')));
  if (ext == ".accdb" || ext == ".mdb") return "Driver={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" + file + ";";
  // A file another program is writing is waited for a while rather than refused at once.
  return "Driver=SQLite3;Database=" + file + ";Timeout=10000;";
}

Result<json> OdbcStore::describe() {
  Connection c;
  if (Status s = c.open(connection_); !s) return s.failure();
  Unit name[256] = {};
  SQLSMALLINT length = 0;
  // SQLGetInfo gives its length in bytes, hence the division below. If it fails, length stays 0
  // and "backend" is empty, but the call goes on.
  QV_ODBC(SQLGetInfo)(c.handle(), SQL_DBMS_NAME, name, sizeof name, &length);
  auto names = tableNames(c.handle());
  if (!names) return names.failure();
  return json{{"backend", fromDriver(name, static_cast<std::size_t>(std::max<SQLSMALLINT>(0, length)) / sizeof(Unit))},
              {"db", label_},
              {"tables", names.value().size()}};
}

Result<json> OdbcStore::replace(const json& tables) {
  if (Status s = checkTables(tables); !s) return s.failure();
  Connection c;
  if (Status s = c.open(connection_); !s) return s.failure();
  // All the tables or none: a push cut halfway would leave Access with half a school.
  SQLSetConnectAttr(c.handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  Status done = replaceAll(c.handle(), tables);
  SQLEndTran(SQL_HANDLE_DBC, c.handle(), done ? SQL_COMMIT : SQL_ROLLBACK);
  if (!done) return done.failure();
  std::size_t rows = 0;
  for (const json& t : tables) rows += t["rows"].size();
  return json{{"tables", tables.size()}, {"rows", rows}};
}

Result<json> OdbcStore::readAll() {
  Connection c;
  if (Status s = c.open(connection_); !s) return s.failure();
  auto names = tableNames(c.handle());
  if (!names) return names.failure();
  json tables = json::array();
  for (const std::string& name : names.value()) {
    // Tables whose names plainName refuses are passed over, while one that readTable reports as
    // failed fails the whole call.
    if (!plainName(name)) continue;
    auto t = readTable(c.handle(), name);
    if (!t) return t.failure();
    tables.push_back(std::move(t.value()));
  }
  return json{{"tables", tables}};
}

}  // namespace qv::bridge
