// The tables in a database reached through ODBC: the school's ".accdb" through the Access driver on
// Windows, a SQLite file through the SQLite driver in the tests. A connection is opened for each
// call, so the file stays free for Access between calls.
#pragma once
#include <string>

#include "bridge.h"

namespace qv::bridge {

// The ODBC connection text for a database file: Access for ".accdb" and ".mdb", SQLite otherwise.
std::string connectionFor(const std::string& file);
// Table and column names the bridge accepts: letters, digits and "_", at most 64.
bool plainName(const std::string& name);

class OdbcStore : public TableStore {
 public:
  OdbcStore(std::string connection, std::string label) : connection_(std::move(connection)), label_(std::move(label)) {}
  Result<nlohmann::json> describe() override;
  Result<nlohmann::json> replace(const nlohmann::json& tables) override;
  Result<nlohmann::json> readAll() override;

 private:
  std::string connection_;
  std::string label_;
};

}  // namespace qv::bridge
