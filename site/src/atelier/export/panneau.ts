// The export's button in the preview's header (its progress as a ring) and
// its panel: the choices before an export, the running export with its
// preview and progress, the error, the finished video.

import './export.css';
import { appel, busCadre, cfg, el, NATIVE, ongletLecteur, reglerCfg, saveCfg, SG, status, texteErreur, TR, type CleTexte } from '../../cadre/index.ts';
import { dur, lecture, regionAB, audio } from '../../lecture/index.ts';
import { exAnneau, exEstim, exFormat, exNom, exPassage, exReste, exScenesTemps, EX_TAILLES, type Creation, type FormatEx } from '../commun/index.ts';
import { Annule, ErreurEx, exTravail, nouveauJob, type Job } from './travail.ts';

type Fin = { chemin: string; octets: number; horsChoix: boolean; codecs: string; duree: number } | { err: string };
interface EtatDossier {
  chemin: string;
  defaut: string;
  hors_choix: boolean;
}

/** The export's page state: the running job, the panel, the button, the results, the preview, the videos folder. */
export const EX = {
  job: null as Job | null,
  pan: null as HTMLElement | null,
  btn: null as HTMLButtonElement | null,
  fin: null as Fin | null,
  der: null as { chemin: string } | null,
  prev: null as HTMLCanvasElement | null,
  prevT: 0,
  dos: null as EtatDossier | null,
  /** The last finished export's frames and the time its frames took (warm-up excluded), ms. */
  mesure: null as { images: number; ms: number } | null,
  /** The creation shown in the Atelier. */
  courante: (): Creation | null => null,
  /** The Atelier preview's format ("169", "916", "11"), when it has one. */
  formatApercu: (): string | null => null,
};

const nomFichier = (chemin: string): string => chemin.split(/[\\/]/).pop() ?? chemin;
const titreDe = (nom: string): string => nom.replace(/\.[^.]+$/, '');

function duree(s: number): string {
  const t = Math.max(0, Math.round(s));
  return t >= 60 ? `${Math.floor(t / 60)}:${String(t % 60).padStart(2, '0')}` : TR('ex.s', { n: t });
}

function bouton(texte: CleTexte, f: () => void, classe = 'btn sm'): HTMLButtonElement {
  const b = el('button', classe, TR(texte));
  b.type = 'button';
  b.addEventListener('click', f);
  return b;
}

function choix<V extends string>(lab: CleTexte, valeurs: readonly (readonly [V, string])[], actuel: V, f: (v: V) => void): HTMLElement {
  const l = el('label', 'ex-ligne');
  l.append(el('span', 'ex-lab', TR(lab)));
  const s = el('select');
  for (const [v, t] of valeurs) {
    const o = el('option', '', t);
    o.value = v;
    o.selected = v === actuel;
    s.append(o);
  }
  s.addEventListener('change', () => {
    f(s.value as V);
    exRemplir();
  });
  l.append(s);
  return l;
}

/** What the panel would export now: the passage, the format, the frame rate. */
function reglages(): { fmt: FormatEx; fps: 30 | 60; p: ReturnType<typeof exPassage> } {
  const ab = regionAB();
  const fmt = exFormat(cfg.exFmt ?? '', EX.formatApercu());
  const fps = cfg.exFps === 30 ? 30 : 60;
  const d = lecture.current ? dur() || (lecture.current.duration ?? 0) : 0;
  const p = exPassage(cfg.exPas ?? 'tout', { pos: audio.currentTime || 0, dur: d, a: ab?.a ?? NaN, b: ab?.b ?? NaN });
  return { fmt, fps, p };
}

/** Fills the panel for the current state. */
export function exRemplir(): void {
  const P = EX.pan;
  if (!P) return;
  P.replaceChildren();
  const tete = el('div', 'ex-tete');
  const fermer = bouton('ex.fermer', exPanneau, 'ib sm ex-x');
  fermer.textContent = '×';
  fermer.title = TR('ex.fermer');
  fermer.setAttribute('aria-label', TR('ex.fermer'));
  const titre = el('strong', '', TR(EX.job ? 'ex.h.calcul' : EX.fin ? ('err' in EX.fin ? 'ex.h.err' : 'ex.h.fini') : 'ex.h'));
  tete.append(titre, fermer);
  P.append(tete);
  const J = EX.job;
  if (J) {
    P.dataset['etat'] = 'calcul';
    P.append(el('div', 'ex-quoi', TR('ex.quoi', { crea: J.crea.name, piste: J.titre })));
    const portrait = J.h > J.w;
    const [pw, ph] = portrait ? [216, 384] : [384, Math.round((384 * J.h) / J.w)];
    EX.prev = el('canvas', 'ex-apercu');
    EX.prev.width = pw;
    EX.prev.height = ph;
    EX.prev.style.width = `${pw}px`;
    EX.prev.style.height = `${ph}px`;
    P.append(EX.prev);
    const barre = el('div', 'ex-barre');
    barre.append(el('div', 'ex-plein'));
    P.append(barre, el('div', 'ex-etape'));
    P.append(el('div', 'ex-note', TR(exScenesTemps(J.crea).length ? 'ex.libre.pause' : 'ex.libre')));
    const annuler = bouton('ex.annuler', exAnnuler);
    annuler.id = 'exAnnuler';
    P.append(annuler);
    exProgres(J);
    return;
  }
  EX.prev = null;
  const F = EX.fin;
  if (F && 'err' in F) {
    P.dataset['etat'] = 'err';
    P.append(el('div', 'ex-err', F.err));
    P.append(bouton('ex.reessayer', () => void exLancer()));
    return;
  }
  if (F) {
    P.dataset['etat'] = 'fini';
    P.append(el('div', 'ex-fichier', nomFichier(F.chemin)));
    P.append(el('div', 'ex-note', `${TR('ex.mo', { n: (F.octets / 1e6).toFixed(1) })} · ${F.codecs} · ${duree(F.duree)}`));
    if (F.horsChoix) P.append(el('div', 'ex-note', TR('ex.horsChoix')));
    const rang = el('div', 'ex-boutons');
    rang.append(
      bouton('ex.nouveau', () => {
        EX.fin = null;
        exRemplir();
      }),
      bouton('ex.montrer', () => void exMontrer(F.chemin, false)),
      bouton('ex.lire', () => void exMontrer(F.chemin, true)),
    );
    P.append(rang);
    return;
  }
  P.dataset['etat'] = 'repos';
  const c = EX.courante();
  if (!NATIVE) return void P.append(el('div', 'ex-note', TR('ex.exeSeul')));
  if (!c) return void P.append(el('div', 'ex-note', TR('ex.sansCrea')));
  if (!lecture.current) {
    P.append(el('div', 'ex-note', TR('ex.sansMorceau')));
    P.append(bouton('ex.lecteur', ongletLecteur));
    return;
  }
  const { fmt, fps, p } = reglages();
  const depuis = TR('ex.pas.depuis', { t: duree(audio.currentTime || 0) });
  P.append(
    choix(
      'ex.pas',
      [
        ['tout', TR('ex.pas.tout')],
        ['ab', TR('ex.pas.ab')],
        ['x15', `${TR('ex.pas.x', { n: 15 })} ${depuis}`],
        ['x30', `${TR('ex.pas.x', { n: 30 })} ${depuis}`],
        ['x60', `${TR('ex.pas.x', { n: 60 })} ${depuis}`],
      ] as const,
      (cfg.exPas ?? 'tout') as 'tout',
      (v) => reglerCfg('exPas', v),
    ),
    choix(
      'ex.fmt',
      [
        ['169', '16:9 · 1920 × 1080'],
        ['916', '9:16 · 1080 × 1920'],
        ['11', '1:1 · 1080 × 1080'],
        ['4k', '4K · 3840 × 2160'],
      ] as const,
      fmt,
      (v) => reglerCfg('exFmt', v),
    ),
    choix(
      'ex.fps',
      [
        ['60', '60'],
        ['30', '30'],
      ] as const,
      String(fps) as '60',
      (v) => reglerCfg('exFps', Number(v) as 60),
    ),
  );
  const dos = el('div', 'ex-ligne');
  dos.append(
    el('span', 'ex-lab', TR('ex.dos')),
    el('span', 'ex-dos', EX.dos?.chemin ?? '…'),
    bouton('ex.dos.changer', () => void exDossierChoisir()),
  );
  P.append(dos);
  if ('err' in p) P.append(el('div', 'ex-err', TR(p.err)));
  else {
    const [w, h] = EX_TAILLES[fmt];
    P.append(el('div', 'ex-note ex-estim', TR('ex.estim', { n: exEstim(w, h, fps, p.t1 - p.t0) })));
  }
  if (EX.der) {
    const d = el('div', 'ex-note');
    const lien = el('a', 'ex-lien', nomFichier(EX.der.chemin));
    lien.href = '#';
    const chemin = EX.der.chemin;
    lien.addEventListener('click', (e) => {
      e.preventDefault();
      void exMontrer(chemin, true);
    });
    d.append(`${TR('ex.der')} `, lien);
    P.append(d);
  }
  const go = bouton('ex.go', () => void exLancer(), 'btn sm ex-go');
  go.id = 'exGo';
  go.disabled = 'err' in p;
  P.append(go);
}

/** The button's ring and tooltip, the panel's bar, step and preview. */
export function exProgres(J: Job | null = EX.job): void {
  const b = EX.btn;
  const part = J ? exAnneau(J.etape === 'calcul' || J.etape === 'fin' ? J.fait : 0, J.total) : 0;
  if (b) {
    b.style.setProperty('--ex-part', String(part));
    b.classList.toggle('ex-encours', !!J);
    b.title = J ? TR('ex.btn.on', { p: Math.round(part * 100) }) : TR('ex.btn.t');
  }
  const P = EX.pan;
  if (!J || !P) return;
  const plein = P.querySelector<HTMLElement>('.ex-plein');
  if (plein) plein.style.width = `${(part * 100).toFixed(1)}%`;
  const etape = P.querySelector<HTMLElement>('.ex-etape');
  if (etape) {
    if (J.etape === 'calcul') {
      const t = J.fait / J.fps;
      let s = TR('ex.prog', { t: duree(t), d: duree(J.total / J.fps) });
      const r = exReste(J.fait, J.total, (performance.now() - J.debut) / 1000);
      if (r !== null) s += ` · ${TR('ex.reste', { t: r >= 60 ? TR('ex.min', { n: Math.ceil(r / 60) }) : TR('ex.s', { n: Math.ceil(r) }) })}`;
      etape.textContent = s;
    } else etape.textContent = TR(`ex.etape.${J.etape}`);
  }
  const now = performance.now();
  if (EX.prev && J.fait > 0 && now - EX.prevT >= 200) {
    EX.prevT = now;
    EX.prev.getContext('2d')?.drawImage(J.cv, 0, 0, EX.prev.width, EX.prev.height);
  }
}

/** Starts an export of the current creation over the current track. */
export async function exLancer(): Promise<void> {
  const c = EX.courante();
  const rec = lecture.current;
  if (EX.job || !c || !rec || !NATIVE) return;
  const { fmt, fps, p } = reglages();
  if ('err' in p) return;
  const titre = titreDe(rec.name);
  const nom = exNom(titre, c.name, p, fmt, { '916': TR('ex.nom.916'), '11': TR('ex.nom.11'), '4k': TR('ex.nom.4k') });
  const d = dur() || rec.duration || p.t1;
  const job = nouveauJob({ crea: c, rec, titre, fmt, fps, t0: p.t0, t1: p.t1, extrait: p.extrait, duree: d, nom, vers: cfg.dosVid || null });
  EX.job = job;
  EX.fin = null;
  exRemplir();
  try {
    const chemin = await exTravail(job, exProgres);
    EX.fin = { chemin, octets: job.ecrits, horsChoix: job.horsChoix, codecs: job.codecs, duree: job.T ? job.T.t1 - job.T.t0 : 0 };
    EX.der = { chemin };
    EX.mesure = { images: job.total, ms: performance.now() - job.debut };
    if (!EX.pan) status(TR('ex.st.fini', { nom: nomFichier(chemin) }), true);
  } catch (e) {
    if (e instanceof Annule) {
      EX.fin = null;
      status(TR('ex.st.annule'), true);
    } else {
      const texte = e instanceof ErreurEx ? TR(e.cle, { e: e.detail }) : texteErreur(e);
      console.error('Export vidéo :', e);
      EX.fin = { err: texte };
      if (!EX.pan) status(TR('ex.st.err', { e: texte }), true);
    }
  } finally {
    EX.job = null;
    exProgres(null);
    exRemplir();
  }
}

/** Cancels the running export: the encoders close and the file is deleted. */
export function exAnnuler(): void {
  if (EX.job) EX.job.annule = true;
}

/** Reads the videos folder that will be used. */
export async function exDossierLire(): Promise<void> {
  if (!NATIVE) return;
  try {
    EX.dos = await appel('video_dossier', { vers: cfg.dosVid || null });
  } catch (e) {
    EX.dos = { chemin: texteErreur(e), defaut: '', hors_choix: true };
  }
  exRemplir();
}

/** Change…: the folder dialog, then the choice checked by the back end. */
export async function exDossierChoisir(): Promise<void> {
  const choisi = await appel('dossier_choisir', { titre: TR('ex.dos.titre'), depart: EX.dos?.chemin ?? null }).catch(() => null);
  if (!choisi) return;
  const e = await appel('video_dossier', { vers: choisi }).catch(() => null);
  if (!e || e.hors_choix) {
    status(TR('li.d.protege', { d: choisi }), true);
    return;
  }
  reglerCfg('dosVid', e.chemin === e.defaut ? '' : e.chemin);
  saveCfg();
  EX.dos = e;
  exRemplir();
}

/** Opens the video (`ouvrir`) or its folder with it selected. */
export async function exMontrer(chemin: string, ouvrir: boolean): Promise<void> {
  try {
    await appel('video_montrer', { chemin, ouvrir });
  } catch (e) {
    status(texteErreur(e), true);
  }
}

/** Shows or hides the panel; a result already seen is forgotten when it closes. */
export function exPanneau(): void {
  if (EX.pan) {
    EX.pan.remove();
    EX.pan = null;
    EX.prev = null;
    if (!EX.job) EX.fin = null;
    return;
  }
  const hote = EX.btn?.closest('section') ?? EX.btn?.parentElement;
  if (!hote) return;
  EX.pan = el('div', 'ex-pan');
  EX.pan.id = 'exPan';
  EX.pan.setAttribute('role', 'dialog');
  EX.pan.setAttribute('aria-label', TR('ex.h'));
  hote.append(EX.pan);
  exRemplir();
  void exDossierLire();
}

declare global {
  /** What the window tests and the benchmark read of the export. */
  var __ulmaExport: { mesure: () => { images: number; ms: number } | null } | undefined;
}

/** The export's button, for the preview's header: built once. */
export function boutonExport(courante: () => Creation | null, formatApercu: () => string | null = () => null): HTMLButtonElement {
  if (EX.btn) return EX.btn;
  EX.courante = courante;
  EX.formatApercu = formatApercu;
  const b = el('button', 'btn sm ex-btn');
  b.type = 'button';
  b.id = 'exBtn';
  b.setAttribute('aria-label', TR('ex.btn.t'));
  b.title = TR('ex.btn.t');
  b.dataset['i18nTitle'] = 'ex.btn.t';
  b.dataset['i18nAria'] = 'ex.btn.t';
  const anneau = el('span', 'ex-anneau');
  anneau.setAttribute('aria-hidden', 'true');
  const texte = el('span', '', TR('ex.btn'));
  texte.dataset['i18n'] = 'ex.btn';
  b.append(anneau, texte);
  b.addEventListener('click', exPanneau);
  EX.btn = b;
  globalThis.__ulmaExport = { mesure: () => EX.mesure };
  // Leaving the Atelier closes the panel.
  busCadre.sur('dispositionRendue', () => {
    if (!SG.making && EX.pan) exPanneau();
  });
  return b;
}
