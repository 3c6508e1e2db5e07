#include "coquille/reprise.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "commun/provisoire.h"
#include "commun/utf8.h"

namespace ulma {

namespace fs = std::filesystem;

namespace {

std::mutex g_ecriture;  // one write of this process at a time

// The reader's description without its "[json.exception.parse_error.101] " tag.
std::string description(const nlohmann::json::parse_error& e) {
  std::string t = e.what();
  if (!t.empty() && t.front() == '[') {
    const auto p = t.find("] ");
    if (p != std::string::npos) t.erase(0, p + 2);
  }
  return t;
}

std::string texte_systeme(int code) { return std::strerror(code); }

// The JSON reader skips a leading byte-order mark; JSON text has none.
bool marque_d_ordre(const std::string& s) { return s.rfind("\xEF\xBB\xBF", 0) == 0; }

}  // namespace

std::optional<std::string> reprise_lire(const std::string& dossier) {
  std::ifstream f(fs::path(dossier) / "reprise.json", std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream tampon;
  tampon << f.rdbuf();
  if (f.bad()) return std::nullopt;
  std::string texte = std::move(tampon).str();
  if (!utf8_valide(texte) || marque_d_ordre(texte) || !nlohmann::json::accept(texte)) return std::nullopt;
  return texte;
}

Resultat<void> reprise_ecrire(const std::string& dossier, const std::string& etat) {
  if (etat.size() > kLimiteReprise) {
    return erreur("état de reprise trop gros (" + std::to_string(etat.size()) + " octets, " +
                  std::to_string(kLimiteReprise) + " au plus)");
  }
  if (marque_d_ordre(etat)) {
    return erreur("état de reprise qui n'est pas du JSON : parse error at line 1, column 1: byte-order mark");
  }
  try {
    [[maybe_unused]] auto v = nlohmann::json::parse(etat);
  } catch (const nlohmann::json::parse_error& e) {
    return erreur("état de reprise qui n'est pas du JSON : " + description(e));
  } catch (const nlohmann::json::exception& e) {  // a number out of range ("1e999")
    return erreur(std::string("état de reprise qui n'est pas du JSON : ") + e.what());
  }
  std::error_code ec;
  fs::create_directories(dossier, ec);
  if (ec) return erreur(ec.message());

  std::lock_guard verrou(g_ecriture);
  retirer_provisoires_orphelins(dossier, "reprise.json");
  // A temporary name of this writer's own: another process writing the same folder never
  // writes into it, and readers see the old text or the new one.
  FichierProvisoire t(dossier, "reprise.json");
  int code = t.code();
  if (t.fd() >= 0) {
    std::size_t ecrit = 0;
    while (ecrit < etat.size()) {
      const ssize_t n = ::write(t.fd(), etat.data() + ecrit, etat.size() - ecrit);
      if (n < 0) {
        if (errno == EINTR) continue;
        code = errno;
        break;
      }
      ecrit += static_cast<std::size_t>(n);
    }
    if (code == 0 && ::fsync(t.fd()) != 0) code = errno;
    if (code == 0) code = t.installer((fs::path(dossier) / "reprise.json").string(), true);
  }
  if (code != 0) return erreur(texte_systeme(code));
  return {};
}

}  // namespace ulma
