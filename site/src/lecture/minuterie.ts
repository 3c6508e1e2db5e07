// The sleep timer (a choice of minutes or the end of the track, closing with
// a 10 s fade) and the tape speed in semitones, with their controls in the
// settings' playback section and their items of the status summary.

import { $, busCadre, cfg, codeLangue, dansChamp, declarerSection, el, reglerCfg, saveCfg, status, summary, TR, type CleTexte } from '../cadre/index.ts';
import {
  bandeArrondie,
  bandeRate,
  bandeSinguliere,
  fmtBande,
  fmtRate,
  minutesRestantes,
  pasDe,
  SOMMEIL_PAS,
  sommeilDe,
  ticSommeil,
  type PasSommeil,
  type Sommeil,
} from './commun/volume.ts';
import { ST } from './etat.ts';
import { busLecture } from './evenements.ts';
import { audio, suivreLecteur, type Lecteur } from './lecteur.ts';
import { natSuite, toggleKeepPos } from './transport.ts';
import { decimale, enFondu, enFonduActif, fonduStop } from './volume.ts';

/** The sleep timer and the tape speed; only this module writes them. */
export const SO = {
  sommeil: null as Sommeil,
  /** Whole minutes left last shown in the summary. */
  minutesVues: null as number | null,
  minuteur: 0,
  /** Tape speed, semitones in [−12, 12], one decimal. */
  bande: 0,
  hudMinuteur: 0,
};

// ---- sleep timer ------------------------------------------------------------

export function setSommeil(v: PasSommeil): void {
  fonduStop();
  SO.sommeil = sommeilDe(v, Date.now());
  SO.minutesVues = SO.sommeil && 'fin' in SO.sommeil ? minutesRestantes(SO.sommeil.fin, Date.now()) : null;
  renderSommeil();
  clearInterval(SO.minuteur);
  SO.minuteur = SO.sommeil ? window.setInterval(ticMinuterie, 1000) : 0;
  natSuite();
  if (SO.sommeil === null) status(TR('sl.off'), true);
  else if ('piste' in SO.sommeil) status(TR('sl.piste'), true);
  else status(TR('sl.min', { n: SO.sommeil.min }), true);
  summary();
}

/** The timer ends: playback stops wanting sound. */
export function sommeilFin(): void {
  SO.sommeil = null;
  SO.minutesVues = null;
  clearInterval(SO.minuteur);
  SO.minuteur = 0;
  ST.wantPlay = false;
  renderSommeil();
  status(TR('sl.fini'), true);
  summary();
}

function fondreEtArreter(ms: number): void {
  enFondu(
    ms,
    () => {
      ST.wantPlay = false;
      audio.pause();
      sommeilFin();
    },
    true,
  );
}

/** Once a second while a timer is set. */
function ticMinuterie(): void {
  const d = ticSommeil(
    { sommeil: SO.sommeil, maintenant: Date.now(), paused: audio.paused, fondu: enFonduActif(), boucle: audio.loop, reste: audio.duration - audio.currentTime },
    SO.minutesVues,
  );
  if (d.quoi === 'fondre') fondreEtArreter(d.ms);
  else if (d.quoi === 'finir') sommeilFin();
  else if (d.quoi === 'resume') {
    SO.minutesVues = d.minutes;
    summary();
  }
}

export function renderSommeil(): void {
  const p = pasDe(SO.sommeil);
  for (const b of document.querySelectorAll<HTMLButtonElement>('#sleepSeg button')) b.setAttribute('aria-pressed', String(b.dataset['v'] === p));
}

/** The summary's item of the sleep timer. */
export function resumeSommeil(): string | null {
  const s = SO.sommeil;
  if (s === null) return null;
  if ('piste' in s) return TR('sum.sleepTrack');
  return TR('sum.sleepMin', { n: minutesRestantes(s.fin, Date.now()) });
}

// ---- tape speed ---------------------------------------------------------------

/** The engine offers no speed change. */
const sansVitesse = (): boolean => audio.isNative && audio.sansVitesse === true;

/** The rate of the tape speed, 1 when the engine cannot change it. */
export function rateBande(): number {
  return sansVitesse() ? 1 : bandeRate(SO.bande);
}

export function appliquerBande(): void {
  const x = rateBande();
  if (audio.isNative) {
    if (Math.abs(audio.playbackRate - x) > 1e-6) audio.playbackRate = x;
    return;
  }
  const e = audio as Lecteur & { preservesPitch?: boolean; defaultPlaybackRate?: number };
  e.preservesPitch = SO.bande === 0;
  if (e.defaultPlaybackRate !== undefined && Math.abs(e.defaultPlaybackRate - x) > 1e-6) e.defaultPlaybackRate = x;
  if (Math.abs(audio.playbackRate - x) > 1e-6) audio.playbackRate = x;
}

function texteBande(): string {
  return TR('bd.val', { st: fmtBande(SO.bande, decimale()), x: fmtRate(bandeRate(SO.bande), decimale()) });
}

/** Sets the tape speed (one decimal, [−12, 12]); `hud` shows it over the visualisation. */
export function setBande(st: number, hud = true): void {
  SO.bande = bandeArrondie(st);
  appliquerBande();
  renderBande();
  if (hud) {
    const t = sansVitesse()
      ? TR('bd.sans')
      : TR(bandeSinguliere(SO.bande, codeLangue()) ? 'bd.hud1' : 'bd.hud', { st: fmtBande(SO.bande, decimale()), x: fmtRate(bandeRate(SO.bande), decimale()) });
    montrerHud(t);
  }
  summary();
}

function montrerHud(t: string): void {
  const h = $('#vizHud');
  if (!h) return;
  h.textContent = t;
  h.hidden = false;
  clearTimeout(SO.hudMinuteur);
  SO.hudMinuteur = window.setTimeout(() => (h.hidden = true), 900);
}

export function renderBande(): void {
  const r = $('#tapeRange') as HTMLInputElement | null;
  const v = $('#tapeVal');
  const sans = sansVitesse();
  if (r) {
    r.disabled = sans;
    if (Number(r.value) !== SO.bande) r.value = String(SO.bande);
  }
  if (v) v.textContent = sans ? TR('bd.edge') : texteBande();
}

/** The summary's item of the tape speed. */
export function resumeBande(): string | null {
  return SO.bande !== 0 && !sansVitesse() ? TR('sum.bande', { st: fmtBande(SO.bande, decimale()) }) : null;
}

/** "[" "]" a semitone, "{" "}" a tenth, "\" back to normal (before the modifier rules: AltGr comes as Ctrl + Alt). */
function touche(e: KeyboardEvent): void {
  if (e.defaultPrevented || e.metaKey || dansChamp(e.target)) return;
  const pas: Record<string, number | null> = { '[': -1, ']': 1, '{': -0.1, '}': 0.1, '\\': null };
  if (!(e.key in pas)) return;
  e.preventDefault();
  const d = pas[e.key];
  setBande(d === null || d === undefined ? 0 : SO.bande + d);
}

// ---- the settings' playback section ------------------------------------------------

/** Builds the controls of the settings' playback section: tape speed, sleep timer, fade on pause and stop. */
function sectionLecture(): HTMLElement[] {
  const s: HTMLElement[] = [];

  const lb = el('label', 'lab');
  lb.htmlFor = 'tapeRange';
  lb.dataset['i18n'] = 'bd.lab';
  lb.textContent = TR('bd.lab');
  const ligne = el('div', 'reg-ligne');
  const r = el('input');
  r.type = 'range';
  r.id = 'tapeRange';
  r.min = '-12';
  r.max = '12';
  r.step = '0.1';
  r.value = String(SO.bande);
  r.addEventListener('input', () => setBande(Number(r.value)));
  const zero = el('button', 'btn sm');
  zero.type = 'button';
  zero.id = 'tapeZero';
  zero.dataset['i18n'] = 'bd.zero';
  zero.textContent = TR('bd.zero');
  zero.addEventListener('click', () => setBande(0));
  const val = el('span', 'reg-val');
  val.id = 'tapeVal';
  ligne.append(r, zero, val);
  s.push(lb, ligne);

  const ls = el('div', 'lab');
  ls.dataset['i18n'] = 'sl.lab';
  ls.textContent = TR('sl.lab');
  const seg = el('div', 'seg');
  seg.id = 'sleepSeg';
  seg.setAttribute('role', 'group');
  for (const p of SOMMEIL_PAS) {
    const b = el('button', 'btn sm');
    b.type = 'button';
    b.dataset['v'] = p;
    const cle = p === '0' ? 'sl.b0' : p === 'piste' ? 'sl.bPiste' : 'sl.bMin';
    b.textContent = TR(cle, { n: p });
    b.addEventListener('click', () => setSommeil(p));
    seg.append(b);
  }
  s.push(ls, seg);

  const cf = el('label', 'chk');
  const c = el('input');
  c.type = 'checkbox';
  c.id = 'fadeStop';
  c.checked = cfg.fadeStop !== false;
  c.addEventListener('change', () => {
    reglerCfg('fadeStop', c.checked);
    saveCfg();
    c.blur();
  });
  const t = el('span');
  t.dataset['i18n'] = 'set.fadeStop';
  t.textContent = TR('set.fadeStop');
  cf.append(c, t);
  s.push(
    cf,
    caseReglage('keepPos', 'set.keepPos', 'set.keepPos.t', () => cfg.keepPos === true, toggleKeepPos),
  );
  s.push(
    caseReglage(
      'singleClick',
      'set.single',
      null,
      () => cfg['singleClick'] !== false,
      () => {
        reglerCfg('singleClick', cfg['singleClick'] === false);
        saveCfg();
      },
    ),
  );
  return s;
}

/** A switch of the section; its box follows the setting each time the panel opens (P changes it too). */
function caseReglage(id: string, cle: CleTexte, titre: CleTexte | null, lire: () => boolean, basculer: () => void): HTMLElement {
  const l = el('label', 'chk');
  const c = el('input');
  c.type = 'checkbox';
  c.id = id;
  c.checked = lire();
  c.addEventListener('change', () => {
    if (c.checked !== lire()) basculer();
    c.checked = lire();
    c.blur();
  });
  busCadre.sur('reglagesOuverts', () => (c.checked = lire()));
  const t = el('span');
  t.dataset['i18n'] = cle;
  t.textContent = TR(cle);
  if (titre) {
    l.title = TR(titre);
    l.dataset['i18nTitle'] = titre;
  }
  l.append(c, ' ', t);
  // One switch a line.
  const ligne = el('div', 'reg-ligne');
  ligne.append(l);
  return ligne;
}

export function relangSommeil(): void {
  for (const b of document.querySelectorAll<HTMLButtonElement>('#sleepSeg button')) {
    const p = b.dataset['v'] ?? '0';
    b.textContent = TR(p === '0' ? 'sl.b0' : p === 'piste' ? 'sl.bPiste' : 'sl.bMin', { n: p });
  }
}

const reappliquer = (): void => appliquerBande();

export function installerMinuterie(): void {
  declarerSection('lecture', 'set.h.play', ...sectionLecture())
    ?.querySelector('h3')
    ?.classList.add('reg-titre');
  // The speed is applied again on each new file and each play, and to a player that replaces this one.
  suivreLecteur(
    [
      ['loadedmetadata', reappliquer],
      ['play', reappliquer],
    ],
    () => {
      appliquerBande();
      renderBande();
    },
  );
  renderSommeil();
  document.addEventListener('keydown', touche);
  busLecture.sur('minuterieFin', (r) => {
    if (SO.sommeil !== null && 'piste' in SO.sommeil) r.oui = true;
  });
  busLecture.sur('finirMinuterie', sommeilFin);
  busLecture.sur('vitesseRefusee', () => {
    renderBande();
    summary();
  });
  busCadre.sur('langue', () => {
    relangSommeil();
    renderBande();
  });
}
