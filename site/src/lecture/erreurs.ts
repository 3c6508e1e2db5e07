// Play errors: the failure of the current file, its probe (the first 64
// bytes through the page scheme), the error card over the visualisation,
// the retry, and the move to the next file after 1 s when the failed file
// was reached by following on.

import { bib, rec, select, updateRowStates, urlOf, type Fichier } from '../bibliotheque/index.ts';
import { extension } from '../cadre/commun/index.ts';
import { $, cfg, el, guill, NATIVE, root, status, TR, toggleSettings } from '../cadre/index.ts';
import { actionsDe, carteDe, causeEchec, genreDe, NATIF_SEUL, natifTexte, sauter, SAUT_MS, type Genre, type Lecture, type Texte } from './commun/erreurs.ts';
import { carteCause } from './commun/soundfont.ts';
import { poserCourant, ST } from './etat.ts';
import { lhSansSf } from './soundfont_etat.ts';
import { busLecture } from './evenements.ts';
import { audio, suivreLecteur } from './lecteur.ts';
import { goNext, play } from './transport.ts';

/** The error shown; only this module writes it. */
export const ER = {
  err: null as null | { rec: Fichier; at: number; kind: Genre | '?'; msg: string; natif: boolean },
  /** Files skipped in a row for errors. */
  skips: 0,
  /** The last failure: its file and when (a second one within 2 s is ignored). */
  dernier: null as null | { id: string; at: number },
  sautMinuteur: 0,
};

const tr = (t: Texte): string => TR(t.cle, t.valeurs);

/** Reads the first 64 bytes of a file through its address and tells what they say. */
export async function sonderFichier(f: Fichier): Promise<Genre> {
  const ext = extension(f.name);
  const url = urlOf(f);
  let l: Lecture;
  if (!url) l = { statut: 0, taille: f.size };
  else {
    try {
      const r = await fetch(url, { headers: { Range: 'bytes=0-63' } });
      if (!r.ok) l = { statut: r.status, taille: f.size };
      else l = { octets: new Uint8Array(await r.arrayBuffer()).subarray(0, 64) };
    } catch {
      l = { statut: 0, taille: f.size };
    }
  }
  return genreDe(ext, l);
}

function carte(): { titre: string; detail: string } | null {
  const e = ER.err;
  if (!e) return null;
  const ext = extension(e.rec.name).toLowerCase();
  if (e.kind !== 'absent' && e.kind !== 'vide' && e.kind !== 'faux') {
    const cause = carteCause(ext, e.msg, guill(e.rec.name), lhSansSf());
    if (cause) return { titre: tr(cause.titre), detail: tr(cause.detail) };
  }
  const c = carteDe(e.kind, guill(e.rec.name), ext, e.natif, NATIVE);
  return { titre: tr(c.titre), detail: tr(c.detail) };
}

/** The card can show: outside the Atelier and the stage mode, over an area at least 120 px high. */
function carteVisible(zone: HTMLElement): boolean {
  if (root.classList.contains('stage') || !($('#studio')?.hidden ?? true)) return false;
  return zone.getBoundingClientRect().height >= 120;
}

export function errShow(dire = true): void {
  const boite = $('#waveErr');
  const zone = $('#wave');
  const e = ER.err;
  if (!boite) return;
  const c = carte();
  if (!e || !c || e.rec !== ST.current) {
    boite.hidden = true;
    boite.replaceChildren();
    return;
  }
  boite.setAttribute('role', 'alert');
  const ico = el('div', 'err-ico');
  ico.textContent = '!';
  const t = el('div', 'err-titre');
  t.textContent = c.titre;
  const d = el('div', 'err-detail');
  d.textContent = c.detail;
  const actions = el('div', 'err-actions');
  // Played by the element inside the program, in a format only the engine reads.
  const natifLirait = NATIVE && !e.natif && NATIF_SEUL.has(extension(e.rec.name));
  for (const a of actionsDe(e.kind, bib.view.length > 1, natifLirait)) {
    const b = el('button', 'btn sm');
    b.type = 'button';
    b.dataset['a'] = a;
    if (a === 'suivant') {
      b.textContent = TR('er.suivant');
      b.addEventListener('click', () => {
        effacer();
        goNext(false);
      });
    } else if (a === 'reglages') {
      b.textContent = TR('er.reglages');
      b.addEventListener('click', () => toggleSettings());
    } else {
      b.textContent = TR('er.reessayer');
      b.title = TR('er.reessayer.t');
      b.addEventListener('click', errRetry);
    }
    actions.append(b);
  }
  boite.replaceChildren(ico, t, d, actions);
  const visible = !!zone && carteVisible(zone);
  boite.hidden = !visible;
  if (dire && e.kind !== '?') status(`${c.titre} : ${c.detail}`);
}

function effacer(): void {
  clearTimeout(ER.sautMinuteur);
  ER.err = null;
  errShow();
}

/** Clears the error, the bad mark, the current file and the skip count, then plays the file again. */
export function errRetry(): void {
  const e = ER.err;
  if (!e) return;
  const f = e.rec;
  effacer();
  rec(f).bad = false;
  ER.skips = 0;
  ST.erreurId = null;
  poserCourant(null);
  ST.histNav = true;
  select(f.id, false);
  play(f.id);
}

/** The failure of the current file `f` with the message `m`. */
export function lectureEchec(f: Fichier, m: string): void {
  if (f !== ST.current) return;
  // The output or the engine failing is not the file's fault: no card, no bad mark.
  if (causeEchec(null, m, audio.isNative) === 'moteur') {
    status(tr(natifTexte(m, guill(f.name))));
    ST.wantPlay = false;
    audio.pause();
    return;
  }
  const t = performance.now();
  if (ER.dernier && ER.dernier.id === f.id && t - ER.dernier.at < 2000) return;
  ER.dernier = { id: f.id, at: t };
  const parSuite = ST.chainRec === f && cfg.autoNext === true;
  ST.chainRec = null;
  ST.wantPlay = false;
  const natif = audio.isNative;
  ER.err = { rec: f, at: Date.now(), kind: '?', msg: m, natif };
  rec(f).bad = true;
  audio.pause();
  updateRowStates();
  errShow();
  void sonderFichier(f).then((k) => {
    if (ER.err?.rec !== f) return;
    ER.err.kind = k;
    errShow();
  });
  clearTimeout(ER.sautMinuteur);
  if (sauter(parSuite, bib.view.length, ER.skips)) {
    ER.sautMinuteur = window.setTimeout(() => {
      if (ER.err?.rec !== f || ST.current !== f) return;
      ER.skips++;
      effacer();
      goNext(true);
      // The next file is reached by following on too: its failure moves on again.
      if (ST.current !== f) ST.chainRec = ST.current;
    }, SAUT_MS);
  }
}

/** "playing" of the current file: its error, bad mark and skip count go. */
function joue(): void {
  const f = ST.current;
  ER.skips = 0;
  if (!f) return;
  rec(f).bad = false;
  if (ER.err?.rec === f) effacer();
}

export function installerErreurs(): void {
  suivreLecteur([['playing', joue]]);
  busLecture.sur('erreur', (r) => {
    if (r.pris) return;
    r.pris = true;
    lectureEchec(r.fichier, r.message);
  });
  busLecture.sur('changementPiste', () => {
    if (ER.err && ER.err.rec !== ST.current) effacer();
  });
  const boite = $('#waveErr');
  // The card keeps its pointer and wheel from the waveform below.
  for (const t of ['pointerdown', 'pointerup', 'click', 'wheel', 'dblclick'] as const) boite?.addEventListener(t, (e) => e.stopPropagation());
  if (typeof ResizeObserver !== 'undefined' && $('#wave')) new ResizeObserver(() => ER.err && errShow(false)).observe($('#wave')!);
}
