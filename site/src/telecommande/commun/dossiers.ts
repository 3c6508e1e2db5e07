// A work folder chosen in the settings, as it is stored.

/**
 * What the setting stores for folder `chemin` given the back end's state for it: an empty
 * text when it is the default folder, the path otherwise, or null when it cannot be used
 * (the old setting stays).
 */
export function valeurDossier(chemin: string, etat: { chemin: string; defaut: string; hors_choix: boolean }): string | null {
  const sans = (c: string): string => (c.length > 1 ? c.replace(/\/+$/, '') : c);
  if (sans(chemin) === sans(etat.defaut)) return '';
  if (etat.hors_choix) return null;
  return chemin;
}
