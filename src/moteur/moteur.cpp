#include "moteur/moteur.h"

namespace ulma {

std::unique_ptr<Moteur> moteur_nouveau() { return std::make_unique<Moteur>(); }

}  // namespace ulma
