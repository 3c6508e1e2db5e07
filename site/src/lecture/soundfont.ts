// The "MIDI files" section of the settings: the card of the SoundFont in force, the
// buttons to choose or remove one, and what follows a change of bank. The back end's
// setting is sent once at start and after every choice or removal.

import { extension, fmtSize, type EtatSoundFont } from '../cadre/commun/index.ts';
import { $, appel, busCadre, cfg, el, icone, NATIVE, reglerCfg, saveCfg, status, texteLisible, TR } from '../cadre/index.ts';
import { carteSoundFont, LH_MIDI, type CarteSoundFont } from './commun/soundfont.ts';
import type { Texte } from './commun/erreurs.ts';
import { ER, errRetry } from './erreurs.ts';
import { ST } from './etat.ts';
import { busLecture } from './evenements.ts';
import { audio } from './lecteur.ts';
import { lhSansSf, LOTH } from './soundfont_etat.ts';
import { play } from './transport.ts';

const tr = (t: Texte): string => TR(t.cle, t.valeurs);
const TRACE_ALERTE = 'M12 3l10 18H2zM12 10v5M12 18h.01';
const TRACE_NOTE = 'M9 18V5l11-2v13M9 18a3 3 0 1 1-3-3 3 3 0 0 1 3 3zM20 16a3 3 0 1 1-3-3 3 3 0 0 1 3 3z';

function trace(d: string): SVGSVGElement {
  const svg = icone('x');
  svg.querySelector('path')?.setAttribute('d', d);
  return svg;
}

/** The bank changed: a MIDI file shown with its error is tried again; one playing is heard at once with the new bank. */
function lhApres(): void {
  busLecture.emettre('soundFontChangee');
  const f = ST.current;
  if (!f || !LH_MIDI.has(extension(f.name).toLowerCase()) || lhSansSf()) return;
  if (ER.err && ER.err.rec === f) {
    errRetry();
  } else if (audio.isNative && !audio.paused) {
    ST.reprise = audio.currentTime;
    play(f.id);
  }
}

async function lhEnvoyer(chemin: string, dire: boolean): Promise<EtatSoundFont | null> {
  let r: EtatSoundFont;
  try {
    r = await appel('midi_soundfont_regler', chemin ? { chemin } : {});
  } catch {
    LOTH.ancien = true;
    lhAfficher();
    return null;
  }
  const avant = LOTH.sf;
  LOTH.sf = r;
  lhAfficher();
  if (dire)
    status(
      (r.erreur !== null ? texteLisible(r.erreur) : null) ?? (r.chemin !== null ? TR('lh.st.choisie', { n: r.nom ?? r.chemin }) : TR('lh.st.retiree')),
      true,
    );
  if (!avant || avant.chemin !== r.chemin || (avant.erreur === null) !== (r.erreur === null)) lhApres();
  return r;
}

/** Makes `chemin` the SoundFont in force (a choice in the settings, or a .sf2 dropped on the window). */
export function lhAdopter(chemin: string): void {
  reglerCfg('lhSf', chemin);
  saveCfg();
  void lhEnvoyer(chemin, true);
}

async function lhChoisir(): Promise<void> {
  if (LOTH.occupe) return;
  LOTH.occupe = true;
  lhAfficher();
  try {
    const chemin = await appel('midi_soundfont_choisir');
    if (chemin) lhAdopter(chemin);
  } catch (e) {
    status(String(e), true);
  } finally {
    LOTH.occupe = false;
    lhAfficher();
  }
}

function lhRetirer(): void {
  reglerCfg('lhSf', '');
  saveCfg();
  void lhEnvoyer('', true);
}

function dessinerCarte(c: CarteSoundFont): HTMLElement {
  const carte = el('div', `lh-sf ${c.classe}`);
  const ic = el('span', 'lh-ic');
  ic.append(trace(c.icone === 'alerte' ? TRACE_ALERTE : TRACE_NOTE));
  const texte = el('div', 'lh-txt');
  if (c.nom === null) {
    texte.append(el('b', undefined, '…'));
  } else {
    const nom = el('b', undefined, typeof c.nom === 'string' ? c.nom : tr(c.nom));
    if (c.bulle) nom.title = c.bulle;
    texte.append(nom);
    if (c.detail !== null) texte.append(el('small', undefined, typeof c.detail === 'string' ? texteLisible(c.detail) : c.detail.map(tr).join(' · ')));
  }
  const boutons = el('div', 'lh-bt');
  for (const b of c.boutons) {
    const bouton = el('button', b.primaire ? 'btn primary' : 'btn', TR(b.cle));
    bouton.type = 'button';
    bouton.dataset['action'] = b.action;
    bouton.title = TR(b.titre);
    bouton.disabled = b.action === 'choisir' && LOTH.occupe;
    bouton.addEventListener('click', () => (b.action === 'choisir' ? void lhChoisir() : lhRetirer()));
    boutons.append(bouton);
  }
  carte.append(ic, texte, boutons);
  return carte;
}

/** Draws the section, keeping the focus on the same button across redraws. */
function lhAfficher(): void {
  const boite = $('#lhSf');
  if (!boite) return;
  const focus = (document.activeElement as HTMLElement | null)?.closest('#lhSf') ? (document.activeElement as HTMLElement).dataset['action'] : undefined;
  boite.replaceChildren();
  if (!NATIVE || LOTH.ancien) {
    boite.append(el('p', 'lh-note', TR(NATIVE ? 'lh.ancien' : 'lh.exeSeul')), el('p', 'lh-note', TR('lh.formats')));
    return;
  }
  const c = carteSoundFont(LOTH.sf, (o) => fmtSize(o, TR));
  boite.append(dessinerCarte(c));
  if (c.dossier !== null) {
    const d = el('p', 'lh-note lh-dossier', TR('lh.sf.dossier', { d: c.dossier }));
    d.title = c.dossier;
    boite.append(d);
  }
  boite.append(el('p', 'lh-note', TR('lh.formats')));
  if (focus) boite.querySelector<HTMLElement>(`[data-action="${focus}"]`)?.focus();
}

export function installerSoundFont(): void {
  lhAfficher();
  busCadre.sur('langue', lhAfficher);
  if (NATIVE) void lhEnvoyer(typeof cfg['lhSf'] === 'string' ? cfg['lhSf'] : '', false);
}
