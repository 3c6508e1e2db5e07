#include "plateforme/fils.h"

#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ulma {

namespace {
thread_local std::string t_nom;
}

void nommer_fil_courant(std::string nom) {
  t_nom = std::move(nom);
  const std::string court = t_nom.substr(0, 15);
  pthread_setname_np(pthread_self(), court.c_str());
}

const std::string& nom_fil_courant() { return t_nom; }

std::thread lancer_fil_nomme(std::string nom, std::function<void()> corps) {
  return std::thread([nom = std::move(nom), corps = std::move(corps)]() mutable {
    // A thread inherits its creator's nice value: one started by a raised sound thread
    // goes back to the process's.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int processus = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    if (errno == 0 && ::getpriority(PRIO_PROCESS, tid) < processus) (void)::setpriority(PRIO_PROCESS, tid, processus);
    nommer_fil_courant(std::move(nom));
    corps();
  });
}

void fil_prioritaire_son() {
  // Linux: the nice value of PRIO_PROCESS with a thread id is that thread's alone.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  for (int nice : {-10, -5, -1}) {
    if (::setpriority(PRIO_PROCESS, tid, nice) == 0) return;
  }
}

bool executer_sur_fil_pile(std::size_t taille_pile, std::function<void()> corps) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  if (pthread_attr_setstacksize(&attr, taille_pile) != 0) {
    pthread_attr_destroy(&attr);
    return false;
  }
  pthread_t fil;
  auto* f = new std::function<void()>(std::move(corps));
  const int r = pthread_create(
      &fil, &attr,
      [](void* p) -> void* {
        auto* g = static_cast<std::function<void()>*>(p);
        (*g)();
        delete g;
        return nullptr;
      },
      f);
  pthread_attr_destroy(&attr);
  if (r != 0) {
    delete f;
    return false;
  }
  pthread_join(fil, nullptr);
  return true;
}

}  // namespace ulma

#include "plateforme/boite_message_aide.h"

namespace ulma {
namespace {
std::string g_programme_boite;  // written once at start-up, before any other thread
}
void definir_programme_boite_message(std::string chemin) { g_programme_boite = std::move(chemin); }
const std::string& programme_boite_message() { return g_programme_boite; }
}  // namespace ulma
