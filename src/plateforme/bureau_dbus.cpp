#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "coquille/barre.h"
#include "plateforme/bureau.h"

namespace ulma {

namespace {

constexpr const char* kChemin = "/org/mpris/MediaPlayer2";

constexpr const char* kInterfaces = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition"><arg direction="in" name="TrackId" type="o"/><arg direction="in" name="Position" type="x"/></method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

// User-interface thread only.
struct Bureau {
  ParametresBureau p;
  GDBusConnection* bus = nullptr;  // set once the name's connection is up
  GDBusNodeInfo* noeud = nullptr;
  std::uint32_t mot = kSansProgression;
  std::optional<std::string> morceau;
  unsigned numero = 0;  // the track id's number, one more per new track
  bool demarre = false;
};
Bureau g_bureau;

const char* statut() {
  switch (g_bureau.mot == kSansProgression ? EtatBarre::Aucun : etat_du_mot(g_bureau.mot)) {
    case EtatBarre::Lecture: return "Playing";
    case EtatBarre::Pause: return "Paused";
    default: return "Stopped";
  }
}

GVariant* metadonnees() {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  const std::string piste = g_bureau.morceau ? "/org/ulma/piste/" + std::to_string(g_bureau.numero)
                                             : "/org/mpris/MediaPlayer2/TrackList/NoTrack";
  g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(piste.c_str()));
  if (g_bureau.morceau) g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(g_bureau.morceau->c_str()));
  return g_variant_builder_end(&b);
}

double volume() { return g_bureau.p.volume ? std::clamp(g_bureau.p.volume(), 0.0, 1.0) : 1.0; }

GVariant* propriete(const gchar* nom) {
  const std::string_view n = nom;
  if (n == "CanQuit" || n == "CanRaise" || n == "HasTrackList") return g_variant_new_boolean(FALSE);
  if (n == "Identity") return g_variant_new_string(g_bureau.p.identite.c_str());
  if (n == "DesktopEntry") return g_variant_new_string(g_bureau.p.fichier_bureau.c_str());
  if (n == "SupportedUriSchemes" || n == "SupportedMimeTypes") return g_variant_new_strv(nullptr, 0);
  if (n == "PlaybackStatus") return g_variant_new_string(statut());
  if (n == "Rate" || n == "MinimumRate" || n == "MaximumRate") return g_variant_new_double(1.0);
  if (n == "Metadata") return metadonnees();
  if (n == "Volume") return g_variant_new_double(volume());
  if (n == "Position") return g_variant_new_int64(0);
  if (n == "CanSeek") return g_variant_new_boolean(FALSE);
  if (n.starts_with("Can")) return g_variant_new_boolean(TRUE);
  return nullptr;
}

void ordre(std::string_view o) {
  if (g_bureau.p.ordre) g_bureau.p.ordre(o);
}

void sur_methode(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* methode, GVariant*,
                 GDBusMethodInvocation* invocation, gpointer) {
  const std::string_view m = methode;
  if (m == "Next") ordre("suivant");
  else if (m == "Previous") ordre("precedent");
  else if (m == "Play") ordre("lecture");
  else if (m == "Pause") ordre("pause");
  else if (m == "PlayPause") ordre("basculer");
  else if (m == "Stop") ordre("stop");
  // Raise, Quit, Seek, SetPosition and OpenUri are not offered (Can… false or no effect).
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* sur_lecture(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* nom, GError** e, gpointer) {
  GVariant* v = propriete(nom);
  if (v == nullptr) g_set_error(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "Propriété inconnue : %s", nom);
  return v;
}

gboolean sur_ecriture(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* nom, GVariant* valeur,
                      GError** e, gpointer) {
  if (std::string_view(nom) == "Volume") {
    const double v = g_variant_get_double(valeur);
    // A volume is an order in whole percent, 0 to 100, as the remote control sends it.
    if (std::isfinite(v)) ordre("t:volume:" + std::to_string(std::lround(std::clamp(v, 0.0, 1.0) * 100)));
    return TRUE;
  }
  if (std::string_view(nom) == "Rate") return TRUE;  // only 1.0 is offered
  g_set_error(e, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "Propriété en lecture seule : %s", nom);
  return FALSE;
}

const GDBusInterfaceVTable kTable = {sur_methode, sur_lecture, sur_ecriture, {}};

void signaler(const char* interface, std::initializer_list<const char*> noms) {
  if (g_bureau.bus == nullptr) return;
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  for (const char* n : noms) g_variant_builder_add(&b, "{sv}", n, propriete(n));
  g_dbus_connection_emit_signal(g_bureau.bus, nullptr, kChemin, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                g_variant_new("(sa{sv}as)", interface, &b, nullptr), nullptr);
}

// The launcher's progress bar: shown while a track plays, pauses or failed.
void lanceur() {
  if (g_bureau.bus == nullptr || g_bureau.mot == kSansProgression) return;
  const EtatBarre e = etat_du_mot(g_bureau.mot);
  const bool visible = e == EtatBarre::Lecture || e == EtatBarre::Pause || e == EtatBarre::Erreur;
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&b, "{sv}", "progress", g_variant_new_double(valeur_du_mot(g_bureau.mot) / 1000.0));
  g_variant_builder_add(&b, "{sv}", "progress-visible", g_variant_new_boolean(visible));
  g_variant_builder_add(&b, "{sv}", "urgent", g_variant_new_boolean(e == EtatBarre::Erreur));
  const std::string app = "application://" + g_bureau.p.fichier_bureau + ".desktop";
  g_dbus_connection_emit_signal(g_bureau.bus, nullptr, "/com/canonical/unity/launcherentry/1",
                                "com.canonical.Unity.LauncherEntry", "Update",
                                g_variant_new("(sa{sv})", app.c_str(), &b), nullptr);
}

void sur_bus(GDBusConnection* bus, const gchar*, gpointer) {
  for (int i = 0; i < 2; ++i) {
    GError* e = nullptr;
    g_dbus_connection_register_object(bus, kChemin, g_bureau.noeud->interfaces[i], &kTable, nullptr, nullptr, &e);
    if (e != nullptr) g_error_free(e);
  }
  g_bureau.bus = bus;
  lanceur();
}

}  // namespace

void bureau_demarrer(ParametresBureau p) {
  if (g_bureau.demarre) return;
  g_bureau.demarre = true;
  g_bureau.p = std::move(p);
  g_bureau.noeud = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
  const std::string nom = "org.mpris.MediaPlayer2." + g_bureau.p.nom;
  g_bus_own_name(G_BUS_TYPE_SESSION, nom.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, sur_bus, nullptr, nullptr, nullptr,
                 nullptr);
}

void bureau_progression(std::uint32_t mot) {
  const bool statut_change = g_bureau.mot == kSansProgression || mot == kSansProgression ||
                             etat_du_mot(g_bureau.mot) != etat_du_mot(mot);
  g_bureau.mot = mot;
  if (statut_change) signaler("org.mpris.MediaPlayer2.Player", {"PlaybackStatus", "Volume"});
  lanceur();
}

void bureau_morceau(std::optional<std::string> nom) {
  if (nom == g_bureau.morceau) return;
  g_bureau.morceau = std::move(nom);
  ++g_bureau.numero;
  signaler("org.mpris.MediaPlayer2.Player", {"Metadata"});
}

}  // namespace ulma
