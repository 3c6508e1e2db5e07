#include "coquille/fermeture.h"

#include <vector>

namespace ulma {

namespace {
std::vector<void (*)()> g_etapes;  // written at start-up only
}

void a_la_fermeture(void (*etape)()) { g_etapes.push_back(etape); }

void executer_fermeture() {
  for (auto* e : g_etapes) e();
}

}  // namespace ulma
