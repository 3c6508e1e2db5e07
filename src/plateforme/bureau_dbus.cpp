/*
 * Shows the player on the session bus as an MPRIS player with a launcher progress entry, around
 * one shared state, g_bureau. The public calls store new words, names and page reports there and
 * signal what changed; property reads are answered from it on demand. Control goes the other way:
 * a method call or a write to Volume becomes a text order, and the stored state changes only when
 * a later report comes in. Until the bus connects no signal goes out, and before bureau_demarrer a
 * page report is dropped.
 */
#include <gio/gio.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "coquille/barre.h"
#include "plateforme/bureau.h"

namespace ulma {

namespace {

constexpr const char* kChemin = "/org/mpris/MediaPlayer2";

// These types bind the code below: propriete must build each value with the type declared here,
// and sur_bus registers the two interfaces by their index in this text.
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
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
  </interface>
</node>)";

// What the desktop shows of the page's reported state. Seconds.
struct EtatMedia {
  std::string chemin, titre, artiste, dossier;
  double position = 0, duree = 0;
  double volume = -1;  // 0 to 1; negative until reported
  bool lecture = false;

  // Compares the reported fields that feed Metadata and CanSeek. Position, volume and playing
  // state are left out, so the regular reports do not send the metadata again.
  bool meme_morceau(const EtatMedia& o) const {
    return chemin == o.chemin && titre == o.titre && artiste == o.artiste && dossier == o.dossier && duree == o.duree;
  }
};

// User-interface thread only.
struct Bureau {
  ParametresBureau p;
  GDBusConnection* bus = nullptr;  // set once the name's connection is up
  GDBusNodeInfo* noeud = nullptr;
  std::uint32_t mot = kSansProgression;
  std::optional<std::string> morceau;
  EtatMedia etat;
  gint64 etat_a = 0;  // monotonic µs when `etat` was reported
  FicheBureau fiche;  // of `etat.chemin`
  unsigned numero = 0;  // the track id's number, one more per new track
  bool demarre = false;
};
Bureau g_bureau;

bool a_piste() { return !g_bureau.etat.chemin.empty(); }

// A new number makes a new object path, such as /org/ulma/piste/3, so a SetPosition still holding
// the previous track's id is refused by placer. With neither name nor path, it is the id MPRIS
// reserves for no track.
std::string id_piste() {
  return g_bureau.morceau || a_piste() ? "/org/ulma/piste/" + std::to_string(g_bureau.numero)
                                       : "/org/mpris/MediaPlayer2/TrackList/NoTrack";
}

std::int64_t micro(double s) { return static_cast<std::int64_t>(std::llround(s * 1e6)); }

// The position now: the last report, moved on by the time since while playing.
double position() {
  const EtatMedia& e = g_bureau.etat;
  double t = e.position;
  // 10 s reported while playing, 2.5 s ago, give 12.5 s. The clock is monotonic, so setting the
  // system's date does not move the position.
  if (e.lecture) t += static_cast<double>(g_get_monotonic_time() - g_bureau.etat_a) / 1e6;
  // A known length stops the estimate at the track's end until the next report; 0 means unknown
  // and leaves only the floor at 0.
  return e.duree > 0 ? std::clamp(t, 0.0, e.duree) : std::max(t, 0.0);
}

// The length is needed because placer sends a percentage of it and avancer bounds its Seeked
// signal with it. CanSeek gives this same answer.
bool peut_aller() { return a_piste() && g_bureau.etat.duree > 0; }

// A number as an order writes it: the C locale's point, whatever the process's locale.
std::string nombre(double v) {
  char b[64];
  const auto r = std::to_chars(b, b + sizeof b, v);
  return std::string(b, r.ptr);
}

std::string uri_fichier(const std::string& chemin) {
  // Needs an absolute path. On failure GLib gives null, returned as an empty string, and
  // metadonnees then leaves the key out.
  gchar* u = g_filename_to_uri(chemin.c_str(), nullptr, nullptr);
  std::string r = u ? u : "";
  g_free(u);
  return r;
}

const char* statut() {
  switch (g_bureau.mot == kSansProgression ? EtatBarre::Aucun : etat_du_mot(g_bureau.mot)) {
    case EtatBarre::Lecture: return "Playing";
    case EtatBarre::Pause: return "Paused";
    default: return "Stopped";
  }
}

// Built afresh at each call from the state, the tags and the track number, so all three must be up
// to date before Metadata is signalled.
GVariant* metadonnees() {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(id_piste().c_str()));
  const EtatMedia& e = g_bureau.etat;
  const FicheBureau& f = g_bureau.fiche;
  if (a_piste()) {
    // The title as the page shows it; the artist and album tags, else the page's artist,
    // the folder's name and "Ulma", as the player's own media session names them.
    g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(e.titre.c_str()));
    const std::string artiste = f.artiste.value_or(e.artiste.empty() ? std::string("Ulma") : e.artiste);
    const gchar* artistes[] = {artiste.c_str(), nullptr};
    g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artistes, 1));
    g_variant_builder_add(&b, "{sv}", "xesam:album", g_variant_new_string(f.album.value_or(e.dossier).c_str()));
    if (e.duree > 0) g_variant_builder_add(&b, "{sv}", "mpris:length", g_variant_new_int64(micro(e.duree)));
    const std::string url = uri_fichier(e.chemin);
    if (!url.empty()) g_variant_builder_add(&b, "{sv}", "xesam:url", g_variant_new_string(url.c_str()));
    if (f.image) {
      const std::string art = uri_fichier(*f.image);
      if (!art.empty()) g_variant_builder_add(&b, "{sv}", "mpris:artUrl", g_variant_new_string(art.c_str()));
    }
  } else if (g_bureau.morceau) {
    g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(g_bureau.morceau->c_str()));
  }
  return g_variant_builder_end(&b);
}

double volume() {
  // Negative means no page report yet: the engine is asked instead, and without its callback the
  // answer is full volume.
  if (g_bureau.etat.volume >= 0) return g_bureau.etat.volume;
  return g_bureau.p.volume ? std::clamp(g_bureau.p.volume(), 0.0, 1.0) : 1.0;
}

// Serves property reads and change signals alike. Order matters: CanQuit, CanRaise and CanSeek are
// caught before the line that answers TRUE to the other names starting with Can. Null means an
// unknown name.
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
  if (n == "Position") return g_variant_new_int64(micro(position()));
  if (n == "CanSeek") return g_variant_new_boolean(peut_aller());
  if (n.starts_with("Can")) return g_variant_new_boolean(TRUE);
  return nullptr;
}

void ordre(std::string_view o) {
  if (g_bureau.p.ordre) g_bureau.p.ordre(o);
}

// Position is never put in a PropertiesChanged signal; clients count it forward themselves, so a
// jump has to be told by this signal.
void seeked(double s) {
  if (g_bureau.bus == nullptr) return;
  g_dbus_connection_emit_signal(g_bureau.bus, nullptr, kChemin, "org.mpris.MediaPlayer2.Player", "Seeked",
                                g_variant_new("(x)", micro(s)), nullptr);
}

// Seek: by an offset in µs, forward or back; past the end the page's seek ends the track.
void avancer(std::int64_t decalage) {
  if (!peut_aller() || decalage == 0) return;
  const double d = static_cast<double>(decalage) / 1e6;
  // The sign goes into the order's word and the number stays positive: -5000000 gives
  // "t:reculer:5".
  ordre((d > 0 ? "t:avancer:" : "t:reculer:") + nombre(std::abs(d)));
  seeked(std::clamp(position() + d, 0.0, g_bureau.etat.duree));
}

// SetPosition: only for the current track, within its length (µs), as the interface says.
void placer(std::string_view piste, std::int64_t t) {
  if (!peut_aller() || piste != id_piste() || t < 0 || t > micro(g_bureau.etat.duree)) return;
  const double s = static_cast<double>(t) / 1e6;
  // The order takes a percentage: 60 s into a 240 s track gives "t:aller:25". peut_aller has
  // already ruled out a length of 0.
  ordre("t:aller:" + nombre(s / g_bureau.etat.duree * 100));
  seeked(s);
}

// Every call gets an empty reply at the end, even when its order had no effect, so the caller does
// not wait for a timeout.
void sur_methode(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* methode, GVariant* params,
                 GDBusMethodInvocation* invocation, gpointer) {
  const std::string_view m = methode;
  if (m == "Next") ordre("suivant");
  else if (m == "Previous") ordre("precedent");
  else if (m == "Play") ordre("lecture");
  else if (m == "Pause") ordre("pause");
  else if (m == "PlayPause") ordre("basculer");
  else if (m == "Stop") ordre("stop");
  else if (m == "Seek") {
    gint64 x = 0;
    g_variant_get(params, "(x)", &x);
    avancer(x);
  } else if (m == "SetPosition") {
    const gchar* o = nullptr;
    gint64 x = 0;
    g_variant_get(params, "(&ox)", &o, &x);
    placer(o ? o : "", x);
  }
  // Raise, Quit and OpenUri are not offered (Can… false or no effect).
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
    // 0.4 gives "t:volume:40" and 1.7 is held to 100; NaN and infinities send no order but still
    // succeed. The stored volume is left alone: bureau_etat signals the new one when the page
    // reports it.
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

// Sends the current values, so g_bureau must be updated before the call. Each name must be one
// that propriete knows, since a null value cannot go into the builder. Without a bus nothing is
// sent or queued.
void signaler(const char* interface, std::initializer_list<const char*> noms) {
  if (g_bureau.bus == nullptr) return;
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  for (const char* n : noms) g_variant_builder_add(&b, "{sv}", n, propriete(n));
  // g_variant_new ends the builder itself, and the null one stands for an empty list of
  // invalidated properties.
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

// GLib calls this once connected but before it asks for the name, so the objects already answer
// when the player appears. The bus is stored before lanceur, which needs it to send the progress
// received in the meantime.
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

// Parameters and parsed interfaces are stored before g_bus_own_name, as sur_bus reads them. The
// name comes from g_bureau.p because p has been moved from. A second call changes nothing.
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
  // Words that differ only in progress go to the launcher alone. kSansProgression is tested first,
  // so it is never handed to etat_du_mot.
  const bool statut_change = g_bureau.mot == kSansProgression || mot == kSansProgression ||
                             etat_du_mot(g_bureau.mot) != etat_du_mot(mot);
  g_bureau.mot = mot;
  // Volume goes along because, until the page first reports one, it is read from the engine and no
  // other call announces it.
  if (statut_change) signaler("org.mpris.MediaPlayer2.Player", {"PlaybackStatus", "Volume"});
  lanceur();
}

void bureau_morceau(std::optional<std::string> nom) {
  if (nom == g_bureau.morceau) return;
  g_bureau.morceau = std::move(nom);
  // With a reported state, the track is the state's: its id and metadata follow it.
  if (a_piste()) return;
  ++g_bureau.numero;
  signaler("org.mpris.MediaPlayer2.Player", {"Metadata"});
}

void bureau_etat(std::string_view texte) {
  if (!g_bureau.demarre) return;
  // With exceptions turned off, bad JSON gives a discarded value, which is no object: the report
  // is dropped and the last state stays.
  const nlohmann::json j = nlohmann::json::parse(texte, nullptr, false);
  if (!j.is_object()) return;
  const auto chaine = [&](const char* k) { return j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : std::string(); };
  const auto nombre_de = [&](const char* k, double d) { return j.contains(k) && j[k].is_number() ? j[k].get<double>() : d; };
  EtatMedia e;
  e.chemin = chaine("chemin");
  e.titre = chaine("titre");
  e.artiste = chaine("artiste");
  e.dossier = chaine("dossier");
  e.position = nombre_de("position", 0);
  e.duree = std::max(0.0, nombre_de("duree", 0));
  e.volume = std::clamp(nombre_de("volume", 100) / 100.0, 0.0, 1.0);
  e.lecture = j.contains("lecture") && j["lecture"].is_boolean() && j["lecture"].get<bool>();
  // These comparisons, and position() for the jump, need the old state, so they come before the
  // move. The first report always changes the volume, still -1 until then. A jump: after 30 s
  // reported while playing, 2 s ago, 32 is expected; 32.4 stays silent, 90 is told.
  const bool morceau = !e.meme_morceau(g_bureau.etat);
  const bool nouveau = e.chemin != g_bureau.etat.chemin;
  const bool volume_change = e.volume != g_bureau.etat.volume;
  // A jump of the position the desktop did not ask for (a seek in the window) is told.
  const bool saut = !nouveau && a_piste() && std::abs(e.position - position()) > 1.0;
  g_bureau.etat = std::move(e);
  g_bureau.etat_a = g_get_monotonic_time();
  // Number and tags are renewed before the signals below, as Metadata is built from both. An empty
  // path clears the tags.
  if (nouveau) {
    ++g_bureau.numero;
    g_bureau.fiche = a_piste() && g_bureau.p.fiche ? g_bureau.p.fiche(g_bureau.etat.chemin) : FicheBureau{};
  }
  if (morceau) signaler("org.mpris.MediaPlayer2.Player", {"Metadata", "CanSeek"});
  if (volume_change) signaler("org.mpris.MediaPlayer2.Player", {"Volume"});
  if (saut) seeked(g_bureau.etat.position);
}

}  // namespace ulma
