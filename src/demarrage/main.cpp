#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "demarrage/demarrage.h"
#include "extraction/enregistrement.h"
#include "plateforme/boite_message.h"
#include "plateforme/boite_message_aide.h"
#include "plateforme/fils.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--boite-message") return ulma::executer_boite_message(argc, argv);
  ulma::nommer_fil_courant("main");
  char chemin[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", chemin, sizeof chemin - 1);
  if (n > 0) ulma::definir_programme_boite_message(std::string(chemin, static_cast<std::size_t>(n)));
  // Nothing runs after the shell's loop: workers still waiting (long polls, the file
  // server) are not joined.
  const int code = ulma::demarrer_application(argc, argv);
  // A recording still running gets its final header before the process goes.
  ulma::enregistrement_finir_en_cours();
  std::fflush(nullptr);
  std::_Exit(code);
}
