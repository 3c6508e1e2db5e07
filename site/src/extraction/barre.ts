// The extraction bar over the selection (grip to drag a WAV out, Extract,
// the format popover, Trim, Trim and play, Clear) and the slices bar, and the
// clickable results they leave in the status bubble. One extraction at a time.

import { $, appel, bulleBouton, cfg, decimaleLangue, NATIVE, reglerCfg, saveCfg, status, texteErreur, TR } from '../cadre/index.ts';
import { bib, jouer, openPath } from '../bibliotheque/index.ts';
import { lecture, minuterieLue, poserRegion, toggleLoop } from '../lecture/index.ts';
import { panneauViz as W } from '../visualisations/index.ts';
import type { FichierExtrait, Options } from '../cadre/commun/index.ts';
import { reglagesExtrait, texteDuree, tranches, vitesseExtrait } from './commun/index.ts';
import { LB } from './etat.ts';
import { lbCoupesEffacer, selection, surChangementLb } from './gestes.ts';
import { duree, lbX } from './vague.ts';

const LBC = {
  sel: null as HTMLElement | null,
  tr: null as HTMLElement | null,
  pop: null as HTMLElement | null,
  popPour: null as HTMLButtonElement | null,
  /** The prepared extract: the key of its path, range and options, and the file. */
  prep: null as { cle: string; p: string } | null,
  down: null as { x: number; y: number; on: boolean; p: Promise<string | null> } | null,
  dossier: '',
  /** The chosen folder `dossier` was asked for (null for none; undefined before the first answer). */
  dossierPour: undefined as string | null | undefined,
  occupe: false,
  sig: '',
};

/** The folder the user chose for extracts (`ext`) or recordings (`enr`) in the settings, or null for none. */
export function liVers(genre: 'ext' | 'enr'): string | null {
  const v = cfg[genre === 'ext' ? 'dosExt' : 'dosEnr'];
  return typeof v === 'string' && v !== '' ? v : null;
}

/** Asks the back end which extracts folder the current choice gives, once per choice. */
function lbcDossier(): void {
  const vers = liVers('ext');
  if (!NATIVE || LBC.dossierPour === vers) return;
  LBC.dossierPour = vers;
  void appel('extraction_dossier', { vers }).then(
    (d) => {
      if (LBC.dossierPour !== vers) return;
      LBC.dossier = d;
      lbcPopRemplir();
      lbBarre(true);
    },
    () => {},
  );
}

/** The `Options` record of an extract from the settings and the tape speed. */
export function lbcOptions(): Options {
  const r = reglagesExtrait(cfg);
  return { freq: r.freq, bits: r.bits, mono: r.mono, vitesse: vitesseExtrait(minuterieLue.bande, r.bande) };
}

function resumeFormat(): string {
  const o = lbcOptions();
  const morceaux = [
    `${String(o.freq! / 1000).replace('.', decimaleLangue())} kHz`,
    TR(o.bits === 32 ? 'lbc.f.32' : 'lbc.f.bits', { n: o.bits! }),
    TR(o.mono ? 'lbc.f.mono' : 'lbc.f.stereo'),
  ];
  if (o.vitesse !== 1) morceaux.push(`×${o.vitesse!.toFixed(2).replace('.', decimaleLangue())}`);
  return morceaux.join(' · ');
}

/** The preconditions of an action; a message (said) when one fails. */
function lbcPret(tranchesSeules: boolean): boolean {
  let m = '';
  const s = selection();
  if (!NATIVE) m = TR('lbc.native');
  else if (!lecture.current?.path) m = TR('lbc.st.noFile');
  else if (!tranchesSeules && (!s || s.b - s.a < 0.005)) m = TR('lbc.st.noSel');
  if (m) status(m, true);
  return !m;
}

/** Runs one extraction: a second request while busy is ignored; "working" after 180 ms; an error is said. */
async function lbcAvec(f: () => Promise<void>): Promise<void> {
  if (LBC.occupe) return;
  LBC.occupe = true;
  lbBarre(true);
  const t = window.setTimeout(() => status(TR('lbc.st.wip')), 180);
  try {
    await f();
  } catch (e) {
    status(TR('lbc.st.err', { e: texteErreur(e) }));
  } finally {
    clearTimeout(t);
    LBC.occupe = false;
    lbBarre(true);
  }
}

function bouton(texte: string, titre: string, action: () => void, cls = ''): HTMLButtonElement {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = `lbc-b ${cls}`.trim();
  b.textContent = texte;
  b.title = titre;
  b.addEventListener('click', (e) => {
    e.stopPropagation();
    action();
  });
  return b;
}

/** Says a result and lets it open the file (files only) or its folder. */
export function lbcFini(message: string, chemin: string, dossierSeul: boolean): void {
  status(message);
  const ouvrir = (dossier: boolean) =>
    void appel('extraction_montrer', { chemin, dossier }).catch((e: unknown) => status(TR('lbc.st.err', { e: texteErreur(e) })));
  if (!dossierSeul) bulleBouton(bouton(TR('lbc.open'), '', () => ouvrir(false)));
  bulleBouton(bouton(TR('lbc.openDir'), '', () => ouvrir(true)));
}

const cleExtrait = (): string => {
  const s = selection();
  return JSON.stringify([lecture.current?.path, s?.a, s?.b, lbcOptions()]);
};

async function extraire(): Promise<FichierExtrait> {
  const s = selection()!;
  const r = await appel('extraction_extraire', { chemin: lecture.current!.path, debut: s.a, fin: s.b, options: lbcOptions(), vers: liVers('ext') });
  LBC.prep = { cle: cleExtrait(), p: r.chemin };
  return r;
}

export function lbcExtraire(): void {
  if (!lbcPret(false)) return;
  void lbcAvec(async () => {
    const r = await extraire();
    lbcFini(TR('lbc.st.ok', { name: r.nom, d: texteDuree(r.duree, decimaleLangue()) }) + repli(r), r.chemin, false);
  });
}

/** The notes of a result written elsewhere than aimed: away from the track's folder, and the chosen folder unusable. */
const repli = (r: { repli: boolean; hors_choix: boolean }): string =>
  (r.repli ? ` ${TR('lbc.st.repli')}` : '') + (r.hors_choix ? ` ${TR('lbc.st.horsChoix')}` : '');

export function lbcRogner(puisJouer: boolean): void {
  if (!lbcPret(false)) return;
  const src = lecture.current!;
  void lbcAvec(async () => {
    const s = selection()!;
    const r = await appel('extraction_rogner', { chemin: src.path, debut: s.a, fin: s.b, vers: liVers('ext') });
    const m = r.converti ? TR('lbc.st.trimConv', { name: r.nom, ext: src.ext.toUpperCase() }) : TR('lbc.st.trim', { name: r.nom });
    if (!puisJouer) return lbcFini(m + repli(r), r.chemin, false);
    await openPath(r.dossier);
    const f = bib.view.find((x) => x.path === r.chemin);
    if (!f) return lbcFini(m + repli(r), r.chemin, false);
    jouer(f);
    if (!lecture.loop) toggleLoop();
    lbcFini(`${TR('lbc.st.trimLoop', { name: r.nom })}${repli(r)}`, r.chemin, false);
  });
}

export function lbcTranches(dossier: boolean): void {
  if (!lbcPret(true)) return;
  const plages = tranches(LB.c, duree());
  if (plages.length === 0) return;
  void lbcAvec(async () => {
    const r = await appel('extraction_tranches', { chemin: lecture.current!.path, plages, options: lbcOptions(), dossier, vers: liVers('ext') });
    const premier = r[0];
    if (!premier) return;
    const nomDossier = premier.dossier.replace(/\/+$/, '').split('/').pop() ?? premier.dossier;
    lbcFini(TR('lbc.st.sl', { n: r.length, dir: nomDossier }) + repli(premier), premier.chemin, true);
  });
}

/** The extract of the grip: the prepared one when its path, range and options are the same, else a new one. */
function lbcPreparer(): Promise<string | null> {
  if (LBC.prep && LBC.prep.cle === cleExtrait()) return Promise.resolve(LBC.prep.p);
  return extraire().then(
    (r) => r.chemin,
    (e: unknown) => {
      status(TR('lbc.st.err', { e: texteErreur(e) }));
      return null;
    },
  );
}

function poignee(): HTMLButtonElement {
  const b = bouton('⠿', TR('lbc.grip.t'), () => {}, 'lbc-grip');
  b.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || !lbcPret(false)) return;
    e.stopPropagation();
    b.setPointerCapture?.(e.pointerId);
    const t = window.setTimeout(() => status(TR('lbc.drag.prep')), 200);
    const p = lbcPreparer();
    void p.finally(() => clearTimeout(t));
    LBC.down = { x: e.clientX, y: e.clientY, on: false, p };
  });
  b.addEventListener('pointermove', (e) => {
    const d = LBC.down;
    if (!d || d.on || Math.hypot(e.clientX - d.x, e.clientY - d.y) < 5) return;
    d.on = true;
    void d.p.then(async (chemin) => {
      if (!chemin) return;
      try {
        await appel('glisser_fichiers', { chemins: [chemin] });
        status(TR('lbc.st.drag'), true);
      } catch (err) {
        status(TR('lbc.st.err', { e: texteErreur(err) }));
      }
    });
  });
  b.addEventListener('pointerup', () => {
    const d = LBC.down;
    LBC.down = null;
    if (d && !d.on) status(TR('lbc.drag.hint'), true);
  });
  b.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      status(TR('lbc.drag.hint'), true);
    }
  });
  return b;
}

// ---- the format popover ---------------------------------------------------

function lbcPopFermer(rendre = false): void {
  if (!LBC.pop) return;
  LBC.pop.remove();
  LBC.pop = null;
  if (rendre) LBC.popPour?.focus();
  LBC.popPour = null;
  removeEventListener('pointerdown', dehors, true);
  removeEventListener('keydown', echap, true);
}
function dehors(e: Event): void {
  if (LBC.pop && !LBC.pop.contains(e.target as Node) && e.target !== LBC.popPour) lbcPopFermer();
}
function echap(e: KeyboardEvent): void {
  if (e.key !== 'Escape') return;
  e.preventDefault();
  e.stopPropagation();
  lbcPopFermer(true);
}

function regler(cle: 'lbcFreq' | 'lbcBits' | 'lbcMono' | 'lbcBande', v: number | boolean): void {
  reglerCfg(cle, v);
  saveCfg();
  LBC.prep = null;
  lbcPopRemplir();
  lbBarre(true);
}

function lbcPopRemplir(): void {
  const pop = LBC.pop;
  if (!pop) return;
  const r = reglagesExtrait(cfg);
  const rangee = <T extends number | boolean>(titre: string, cle: 'lbcFreq' | 'lbcBits' | 'lbcMono', valeurs: [T, string][], actuelle: T) => {
    const l = document.createElement('div');
    l.className = 'lbc-rangee';
    l.setAttribute('role', 'group');
    l.setAttribute('aria-label', titre);
    for (const [v, t] of valeurs) {
      const b = bouton(t, '', () => regler(cle, v));
      b.setAttribute('aria-pressed', String(v === actuelle));
      l.append(b);
    }
    return l;
  };
  const dec = decimaleLangue();
  const bande = document.createElement('label');
  bande.className = 'lbc-bande';
  const coche = document.createElement('input');
  coche.type = 'checkbox';
  coche.checked = r.bande;
  coche.disabled = minuterieLue.bande === 0;
  coche.addEventListener('change', () => regler('lbcBande', coche.checked));
  bande.append(coche, document.createTextNode(` ${TR('lbc.pop.bande')}`));
  const dossier = bouton(
    LBC.dossier || TR('lbc.pop.dossierDef'),
    TR('lbc.pop.dossierT'),
    () => {
      if (LBC.dossier) void appel('extraction_montrer', { chemin: LBC.dossier, dossier: false }).catch(() => {});
    },
    'lbc-dossier',
  );
  const note = document.createElement('p');
  note.className = 'lbc-note';
  note.textContent = TR('lbc.pop.note');
  pop.replaceChildren(
    rangee(
      TR('lbc.pop.freq'),
      'lbcFreq',
      [44100, 48000, 88200, 96000].map((f) => [f, `${String(f / 1000).replace('.', dec)} kHz`] as [number, string]),
      r.freq,
    ),
    rangee(
      TR('lbc.pop.bits'),
      'lbcBits',
      [
        [16, '16'],
        [24, '24'],
        [32, TR('lbc.f.32')],
      ],
      r.bits,
    ),
    rangee(
      TR('lbc.pop.canaux'),
      'lbcMono',
      [
        [false, TR('lbc.f.stereo')],
        [true, TR('lbc.f.mono')],
      ],
      r.mono,
    ),
    bande,
    dossier,
    note,
  );
}

function lbcPopOuvrir(pour: HTMLButtonElement): void {
  if (LBC.pop) return lbcPopFermer();
  const pop = document.createElement('div');
  pop.className = 'lbc-pop';
  pop.setAttribute('role', 'dialog');
  LBC.pop = pop;
  LBC.popPour = pour;
  lbcPopRemplir();
  document.body.append(pop);
  const r = pour.getBoundingClientRect();
  const h = pop.offsetHeight;
  pop.style.left = `${Math.max(8, Math.min(innerWidth - pop.offsetWidth - 8, r.left))}px`;
  pop.style.top = `${r.bottom + 4 + h > innerHeight - 8 ? Math.max(8, r.top - 4 - h) : r.bottom + 4}px`;
  addEventListener('pointerdown', dehors, true);
  addEventListener('keydown', echap, true);
  lbcDossier();
}

/** Is the format popover open (Shift + R leaves it alone)? */
export const popOuverte = (): boolean => LBC.pop !== null;

// ---- the bars ---------------------------------------------------------------

function lbcCreer(zone: HTMLElement): void {
  LBC.sel = document.createElement('div');
  LBC.sel.className = 'lbc lbc-sel';
  LBC.sel.hidden = true;
  LBC.tr = document.createElement('div');
  LBC.tr.className = 'lbc lbc-tr';
  LBC.tr.hidden = true;
  for (const b of [LBC.sel, LBC.tr]) {
    // The bars keep their own presses away from the waveform's gestures.
    b.addEventListener('pointerdown', (e) => e.stopPropagation());
    b.addEventListener('wheel', (e) => e.stopPropagation());
  }
  zone.append(LBC.sel, LBC.tr);
}

function remplirSel(compact: boolean): void {
  const sel = LBC.sel!;
  const dis = !NATIVE || LBC.occupe;
  const vers = LBC.dossier || TR('lbc.pop.dossierDef');
  const format = bouton(`${resumeFormat()} ▾`, TR('lbc.fmt.t'), () => lbcPopOuvrir(format), 'lbc-fmt');
  const boutons = [
    poignee(),
    bouton(TR('lbc.extract'), TR('lbc.extract.t', { dir: vers }), lbcExtraire, 'lbc-extraire'),
    format,
    bouton(TR('lbc.trim'), TR('lbc.trim.t'), () => lbcRogner(false), 'lbc-rogner'),
    bouton(TR(compact ? 'lbc.trimPlayC' : 'lbc.trimPlay'), TR('lbc.trimPlay.t'), () => lbcRogner(true), 'lbc-rogner-lire'),
    bouton(
      '×',
      TR('lbc.clear'),
      () => {
        poserRegion(null);
        status(TR('lb.st.selEff'), true);
        lbBarre(true);
      },
      'lbc-effacer',
    ),
  ];
  for (const b of boutons) {
    if (b.classList.contains('lbc-effacer')) continue;
    b.disabled = dis;
    if (!NATIVE) b.title = TR('lbc.native');
  }
  sel.classList.toggle('compact', compact);
  sel.replaceChildren(...boutons);
}

function remplirTr(n: number): void {
  const tr = LBC.tr!;
  const t = document.createElement('span');
  t.className = 'lbc-n';
  t.textContent = TR('lbc.sl.n', { n });
  const dis = !NATIVE || LBC.occupe;
  const a = bouton(TR('lbc.sl.export'), TR('lbc.sl.export.t'), () => lbcTranches(false), 'lbc-tr-exporter');
  const b = bouton(TR('lbc.sl.dir'), TR('lbc.sl.dir.t'), () => lbcTranches(true), 'lbc-tr-dossier');
  for (const x of [a, b]) {
    x.disabled = dis;
    if (!NATIVE) x.title = TR('lbc.native');
  }
  tr.replaceChildren(t, a, b, bouton('×', TR('lbc.sl.clear'), lbCoupesEffacer, 'lbc-tr-effacer'));
}

/** Shows, places and fills the bars; rebuilds only when what they show changed (or `forcer`). */
export function lbBarre(forcer = false): void {
  if (!LBC.sel || !LBC.tr) return;
  const s = selection();
  const d = duree();
  const largCss = W.w / W.dpr;
  const hautCss = W.lanesH / W.dpr;
  const wave = cfg.viz === 'wave' && lecture.current !== null && d > 0;
  const xa = s ? Math.max(0, lbX(s.a) / W.dpr) : 0;
  const xb = s ? Math.min(largCss, lbX(s.b) / W.dpr) : 0;
  const geste = LB.g && (LB.g.quoi === 'bord' || LB.g.quoi === 'dedans' || LB.g.quoi === 'sel');
  const montrerSel = wave && !!s && s.b - s.a > 0.02 && xb > xa && !geste && hautCss >= 96;
  const n = tranches(LB.c, d).length;
  const montrerTr = wave && n > 0 && hautCss >= 96 && !(montrerSel && hautCss < 150);
  const compact = largCss < 640;
  if (montrerSel || montrerTr) lbcDossier();
  const sig = JSON.stringify([montrerSel, montrerTr, compact, n, LBC.occupe, cfg.lang, resumeFormat(), NATIVE, LBC.dossier]);
  if (forcer || sig !== LBC.sig) {
    LBC.sig = sig;
    if (montrerSel) remplirSel(compact);
    if (montrerTr) remplirTr(n);
  }
  // Written only on a change: an idle or playing page rewrites nothing that stays the same.
  if (LBC.sel.hidden === montrerSel) LBC.sel.hidden = !montrerSel;
  if (LBC.tr.hidden === montrerTr) LBC.tr.hidden = !montrerTr;
  if (!montrerSel) lbcPopFermer();
  else {
    const larg = LBC.sel.offsetWidth;
    const x = `${Math.round(Math.max(8, Math.min(largCss - larg - 8, (xa + xb) / 2 - larg / 2)))}px`;
    if (LBC.sel.style.left !== x) LBC.sel.style.left = x;
  }
}

export function installerBarres(): void {
  const zone = $('#wave');
  if (!zone) return;
  lbcCreer(zone);
  surChangementLb(() => lbBarre());
}
