// The settings section "Problèmes et idées": the problem and idea forms, what is attached
// (shown exactly before anything goes), the sending through the back end to the maker's
// report service, the queue of reports that could not leave yet, and the sent list.
// Nothing leaves without a click on "Envoyer" (or Ctrl + Enter); a report the user sent
// that found no connection waits in the queue and is sent again by itself.

import {
  ajouterTextes,
  appel,
  busCadre,
  cfg,
  codeLangue,
  copierPressePapier,
  declarerSection,
  ecrireStockage,
  el,
  ligneGeste,
  loCat,
  NATIVE,
  root,
  rtCourt,
  rtGestes,
  rtPropre,
  store,
  texteErreur,
  toggleSettings,
  TR,
  version,
  reglagesOuverts,
  type CleTexte,
} from '../cadre/index.ts';
import { lecture } from '../lecture/index.ts';
import {
  apercu,
  choixRepro,
  documentIdee,
  documentProbleme,
  idFile,
  lireEntier,
  lirePoste,
  noterEnvoi,
  qualiteEssai,
  RT_DEPUIS,
  RT_ESSAIS,
  RT_GRAV,
  RT_IMG_MAX,
  RT_IMG_OCTETS,
  RT_IMPORT,
  RT_REPRO,
  RT_ZONES,
  rienAEnvoyer,
  tailleEnvoi,
  tauxRepro,
  type ChampsIdee,
  type ChampsProbleme,
  type Envoi,
  type Image,
  type Poste,
} from './commun/retours.ts';
import './retours.css';
import { TEXTES_RETOURS } from './textes.ts';

type Type = 'bug' | 'idee';
type Onglet = Type | 'envois';

/** The maker's support address, given when the service refuses a report. */
const RT_SUPPORT = 'support@brisvanestudios.com';

interface EnFile {
  id: string;
  type: Type;
  titre: string;
  le: string;
  corps: Record<string, unknown>;
}

interface Moment {
  le: string;
  /** Page clock of the moment (ms), for the gestures around it. */
  t: number;
  etat: Record<string, unknown>;
  nom: string | null;
}

const RT: {
  onglet: Onglet;
  choix: Record<string, string | null>;
  images: Record<Type, Image[]>;
  envoi: boolean;
  fileEnCours: boolean;
  moment: Moment | null;
  effacer: Record<Type, number>;
  reessai: number;
} = {
  onglet: 'bug',
  choix: {},
  images: { bug: [], idee: [] },
  envoi: false,
  fileEnCours: false,
  moment: null,
  effacer: { bug: 0, idee: 0 },
  reessai: 0,
};

const $r = <T extends HTMLElement = HTMLElement>(id: string): T | null => document.getElementById(id) as T | null;
const valeur = (id: string): string => ($r<HTMLInputElement | HTMLTextAreaElement>(id)?.value ?? '').trim();

// ---- what is attached -------------------------------------------------------

/** The versions seen on this computer, the last 12; the running one appended when new. */
function versionsVues(v: string): { v: string; d: string }[] {
  const l = store.get<{ v: string; d: string }[]>('rt.versions', []);
  const liste = Array.isArray(l) ? l.filter((x) => x && typeof x.v === 'string') : [];
  if (liste[liste.length - 1]?.v !== v) {
    liste.push({ v, d: new Date().toISOString().slice(0, 10) });
    store.set('rt.versions', liste.slice(-12));
  }
  return liste.slice(-12);
}

function gpu(): string | null {
  try {
    const c = document.createElement('canvas');
    const gl = c.getContext('webgl');
    if (!gl) return null;
    const ext = gl.getExtension('WEBGL_debug_renderer_info');
    const r = String(gl.getParameter(ext ? ext.UNMASKED_RENDERER_WEBGL : gl.RENDERER) ?? '');
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return r || null;
  } catch {
    return null;
  }
}

/** The state of the program at the moment of the report: no file or folder name. */
function etatMoment(): Record<string, unknown> {
  const f = lecture.current;
  const ext = f?.path ? (/\.([^./\\]+)$/.exec(f.path)?.[1]?.toUpperCase() ?? null) : null;
  return {
    visualisation: typeof cfg['viz'] === 'string' ? cfg['viz'] : null,
    mode_scene: root.classList.contains('stage'),
    reglages_ouverts: reglagesOuverts(),
    lecture: lecture.playing ? 'en lecture' : 'en pause',
    morceau: ext ? `${ext}` : null,
    volume: typeof cfg['volume'] === 'number' ? `${Math.round((cfg['volume'] as number) * 100)} %` : null,
    aleatoire: cfg['shuffle'] === true,
    enchainement: cfg['autoNext'] === true,
    boucle: lecture.loop,
  };
}

/** Takes the moment of the report (F8 or the first edit of a form). */
function prendreMoment(): void {
  const nom = lecture.current?.path?.split(/[\\/]/).pop() ?? null;
  RT.moment = { le: new Date().toISOString(), t: performance.now(), etat: etatMoment(), nom };
}

function resumeReglages(): Record<string, unknown> {
  const r: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(cfg)) {
    if (v === null || v === undefined) continue;
    if (typeof v === 'string') r[k] = rtCourt(rtPropre(v), 80);
    else if (typeof v === 'number' || typeof v === 'boolean') r[k] = v;
    else if (Array.isArray(v)) r[k] = `liste de ${v.length}`;
    else if (typeof v === 'object') r[k] = `${Object.keys(v).length} entrées`;
  }
  return r;
}

function erreursRecentes(): string[] {
  const j = (globalThis as { __RT0?: { err?: { t: number; m: string; s: string; n: number }[] } }).__RT0?.err ?? [];
  const maintenant = performance.now();
  return j.slice(-40).map((e) => {
    let l = `-${((maintenant - e.t) / 1000).toFixed(1)} s  ${rtCourt(rtPropre(e.m), 300)}`;
    if (e.s) l += `  (${rtCourt(rtPropre(e.s), 120)})`;
    if (e.n > 1) l += `  ×${e.n}`;
    return l;
  });
}

/** The system's description, probed once (the graphics probe's context is released at once). */
let SYSTEME: Record<string, unknown> | null = null;
function systeme(): Record<string, unknown> {
  if (SYSTEME) return SYSTEME;
  const ua = navigator.userAgent;
  const webkit = /AppleWebKit\/([\d.]+)/.exec(ua)?.[1];
  SYSTEME = {
    windows: /Linux/.test(ua) ? 'Linux' : navigator.platform || null,
    architecture: null,
    webview: webkit ? `WebKitGTK (AppleWebKit ${webkit})` : null,
    processeur: navigator.hardwareConcurrency ? `${navigator.hardwareConcurrency} cœurs logiques` : null,
    memoire: null,
    gpu: gpu(),
    ecran: `${screen.width}×${screen.height}, échelle ${Math.round(devicePixelRatio * 100)} %`,
  };
  return SYSTEME;
}

async function tech(v: string): Promise<Record<string, unknown>> {
  const m = RT.moment ?? { le: new Date().toISOString(), t: performance.now(), etat: etatMoment(), nom: null };
  const sortie = typeof cfg['sortie'] === 'string' && cfg['sortie'] !== '' ? rtCourt(rtPropre(cfg['sortie'] as string), 60) : 'sortie par défaut du système';
  const t0 = m.t;
  return {
    ulma: {
      version: v,
      exe: NATIVE,
      langue: codeLangue(),
      theme: root.dataset['theme'] ?? 'auto',
      habillage: typeof cfg['skin'] === 'string' ? cfg['skin'] : null,
      versions: versionsVues(v)
        .map((x) => `${x.v} (${x.d})`)
        .join(' → '),
    },
    systeme: { ...systeme(), fenetre: `${innerWidth}×${innerHeight}` },
    audio: { moteur: typeof cfg['moteur'] === 'string' ? cfg['moteur'] : null, sortie },
    au_moment_du_signalement: { le: m.le, ...m.etat },
    erreurs: erreursRecentes(),
    gestes: rtGestes(t0 - 120_000)
      .filter((g) => g.t <= t0 + 60_000)
      .slice(-90)
      .map((g) => ligneGeste(g, t0)),
    reglages: resumeReglages(),
  };
}

// ---- the forms --------------------------------------------------------------

function champsProbleme(): ChampsProbleme {
  const x = lireEntier(valeur('rtX'));
  const y = lireEntier(valeur('rtY'));
  return {
    titre: valeur('rtTitreBug'),
    gravite: RT.choix['gravite'] ?? null,
    zone: RT.choix['zoneBug'] ?? null,
    choix: RT.choix['repro'] ?? null,
    x,
    y,
    etapes: [...document.querySelectorAll<HTMLInputElement>('#rtEtapes input')].map((i) => rtPropre(i.value)),
    obtenu: rtPropre(valeur('rtObtenu')),
    attendu: rtPropre(valeur('rtAttendu')),
    depuis: RT.choix['depuis'] ?? null,
    contournement: rtPropre(valeur('rtContourner')),
    contact: valeur('rtMailBug'),
    ouvertLe: RT.moment?.le ?? null,
    joint: $r<HTMLInputElement>('rtJoint')?.checked ?? true,
    avecNom: $r<HTMLInputElement>('rtNom')?.checked ?? false,
    images: RT.images.bug,
  };
}

function champsIdee(): ChampsIdee {
  return {
    titre: rtPropre(valeur('rtTitreIdee')),
    description: rtPropre(valeur('rtDesc')),
    besoin: rtPropre(valeur('rtBesoin')),
    importance: RT.choix['importance'] ?? null,
    zone: RT.choix['zoneIdee'] ?? null,
    contact: valeur('rtMailIdee'),
    images: RT.images.idee,
  };
}

/** The document exactly as it will be sent. */
async function documentDe(type: Type): Promise<Record<string, unknown>> {
  const v = await version();
  const commun = { version: v, langue: codeLangue(), le: new Date().toISOString() };
  if (type === 'idee') return documentIdee(commun, champsIdee());
  const f = champsProbleme();
  return documentProbleme(commun, f, f.joint ? await tech(v) : null, RT.moment?.nom ?? null);
}

function ligneChamp(cle: CleTexte, controle: HTMLElement, note?: CleTexte): HTMLElement {
  const d = el('div', 'rt-champ');
  const l = el('label', 'rt-lab', TR(cle));
  if (controle.id) l.htmlFor = controle.id;
  d.append(l, controle);
  if (note) d.append(el('div', 'note', TR(note)));
  return d;
}

function texte(id: string, ph: CleTexte, max: number, multi = false): HTMLInputElement | HTMLTextAreaElement {
  const c = multi ? el('textarea', 'rt-texte') : el('input', 'rt-ligne');
  c.id = id;
  c.maxLength = max;
  c.placeholder = TR(ph);
  if (c instanceof HTMLInputElement) c.type = 'text';
  return c;
}

/** Toggle buttons: a click selects one, a click on the selected one clears the choice. */
/** `prefixe` followed by each of `valeurs` names a text of the tables. */
type Prefixe<P extends string, V extends string> = `${P}${V}` extends CleTexte ? P : never;

function choix<P extends string, V extends string>(nom: string, valeurs: readonly V[], prefixe: Prefixe<P, V>, apres?: () => void): HTMLElement {
  const g = el('div', 'rt-choix');
  g.setAttribute('role', 'group');
  g.dataset['choix'] = nom;
  for (const v of valeurs) {
    const b = el('button', 'btn rt-opt', TR(`${prefixe}${v}` as CleTexte));
    b.type = 'button';
    b.dataset['v'] = v;
    b.setAttribute('aria-pressed', 'false');
    b.addEventListener('click', () => {
      RT.choix[nom] = RT.choix[nom] === v ? null : v;
      marquerChoix(nom);
      apres?.();
      modifie();
    });
    g.append(b);
  }
  return g;
}

function marquerChoix(nom: string): void {
  for (const b of document.querySelectorAll<HTMLElement>(`.rt-choix[data-choix="${nom}"] .rt-opt`))
    b.setAttribute('aria-pressed', String(RT.choix[nom] === b.dataset['v']));
}

function tauxTexte(): void {
  const t = tauxRepro(lireEntier(valeur('rtX')), lireEntier(valeur('rtY')));
  const e = $r('rtTaux');
  if (e) e.textContent = t === null ? '' : t === 'plus' ? TR('rt.plus') : `= ${t.pct} %`;
}

function surXY(): void {
  const c = choixRepro(lireEntier(valeur('rtX')), lireEntier(valeur('rtY')));
  if (c) {
    RT.choix['repro'] = c;
    marquerChoix('repro');
  }
  tauxTexte();
  modifie();
}

/** The steps: always exactly one empty step at the end. */
function etapesEnOrdre(): void {
  const boite = $r('rtEtapes');
  if (!boite) return;
  let lignes = [...boite.querySelectorAll<HTMLElement>('.rt-etape')];
  while (
    lignes.length > 1 &&
    lignes.at(-1)!.querySelector('input')!.value === '' &&
    lignes.at(-2)!.querySelector('input')!.value === '' &&
    document.activeElement !== lignes.at(-2)!.querySelector('input')
  ) {
    lignes.at(-1)!.remove();
    lignes = lignes.slice(0, -1);
  }
  if (!lignes.length || lignes.at(-1)!.querySelector('input')!.value !== '') boite.append(etape());
  [...boite.querySelectorAll<HTMLElement>('.rt-etape')].forEach((l, i) => {
    l.querySelector('.rt-num')!.textContent = `${i + 1}.`;
    l.querySelector('input')!.placeholder = TR(i === 0 ? 'rt.etape1.ph' : 'rt.etape.ph');
  });
}

function etape(): HTMLElement {
  const l = el('div', 'rt-etape');
  const i = el('input', 'rt-ligne');
  i.type = 'text';
  i.maxLength = 300;
  i.addEventListener('input', () => {
    etapesEnOrdre();
    modifie();
  });
  i.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && i.value.trim() !== '') {
      e.preventDefault();
      etapesEnOrdre();
      (l.nextElementSibling?.querySelector('input') as HTMLInputElement | null)?.focus();
    } else if (e.key === 'Backspace' && i.value === '' && l.previousElementSibling) {
      e.preventDefault();
      const avant = l.previousElementSibling.querySelector('input') as HTMLInputElement;
      if (l.nextElementSibling) l.remove();
      avant.focus();
      avant.setSelectionRange(avant.value.length, avant.value.length);
      etapesEnOrdre();
    }
  });
  const x = el('button', 'rt-x', '×');
  x.type = 'button';
  x.title = TR('rt.etape.retirer');
  x.addEventListener('click', () => {
    l.remove();
    etapesEnOrdre();
    modifie();
  });
  l.append(el('span', 'rt-num'), i, x);
  return l;
}

// ---- images -----------------------------------------------------------------

function blob(c: HTMLCanvasElement, type: string, q: number): Promise<Blob | null> {
  return new Promise((f) => c.toBlob(f, type, q));
}

const base64 = async (b: Blob): Promise<string> => {
  const octets = new Uint8Array(await b.arrayBuffer());
  let s = '';
  for (let k = 0; k < octets.length; k += 0x8000) s += String.fromCharCode(...octets.subarray(k, k + 0x8000));
  return btoa(s);
};

/** The image scaled within 1600 px, drawn on black and encoded until it fits in 480,000 bytes (or the sixth try). */
async function encoder(source: ImageBitmap): Promise<{ blob: Blob; w: number; h: number }> {
  let { w, h } = tailleEnvoi(source.width, source.height);
  const c = document.createElement('canvas');
  let webp: boolean | null = null;
  let dernier: { blob: Blob; w: number; h: number } | null = null;
  for (let n = 0; n < RT_ESSAIS; n++) {
    c.width = w;
    c.height = h;
    const ctx = c.getContext('2d')!;
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, w, h);
    ctx.drawImage(source, 0, 0, w, h);
    let b: Blob | null = null;
    if (webp !== false) {
      b = await blob(c, 'image/webp', qualiteEssai(n, true));
      webp = b?.type === 'image/webp';
    }
    if (!webp) b = await blob(c, 'image/jpeg', qualiteEssai(n, false));
    if (!b) throw new Error('encodage');
    dernier = { blob: b, w, h };
    if (b.size <= RT_IMG_OCTETS) break;
    w = Math.max(1, Math.round(w * 0.8));
    h = Math.max(1, Math.round(h * 0.8));
  }
  return dernier!;
}

async function ajouterImages(type: Type, fichiers: readonly File[]): Promise<void> {
  for (const f of fichiers) {
    if (RT.images[type].length >= RT_IMG_MAX) {
      dire(type, TR('rt.img.max', { n: RT_IMG_MAX }), true);
      return;
    }
    try {
      const bmp = await createImageBitmap(f);
      const r = await encoder(bmp);
      bmp.close();
      const nommee = f.name !== '' && !/^image\.[a-z]+$/i.test(f.name);
      RT.images[type].push({ type: r.blob.type, data: await base64(r.blob), w: r.w, h: r.h, quoi: nommee ? 'image' : 'capture' });
    } catch {
      dire(type, TR('rt.img.illisible'), true);
    }
  }
  vignettes(type);
  modifie();
}

function vignettes(type: Type): void {
  const boite = $r(`rtVignettes-${type}`);
  if (!boite) return;
  boite.replaceChildren(
    ...RT.images[type].map((im, k) => {
      const v = el('div', 'rt-vignette');
      const img = el('img');
      img.src = `data:${im.type};base64,${im.data}`;
      const x = el('button', 'rt-x', '×');
      x.type = 'button';
      x.title = TR('rt.img.retirer');
      x.addEventListener('click', () => {
        RT.images[type].splice(k, 1);
        vignettes(type);
        modifie();
      });
      v.append(img, el('span', 'muted', `${im.w}×${im.h}, ${Math.round((im.data.length * 0.75) / 1024)} Ko`), x);
      return v;
    }),
  );
}

function blocImages(type: Type): HTMLElement {
  const d = el('div', 'rt-images');
  const zone = el('div', 'rt-depot', TR('rt.img.zone'));
  zone.addEventListener('dragover', (e) => e.preventDefault());
  zone.addEventListener('drop', (e) => {
    e.preventDefault();
    e.stopPropagation();
    void ajouterImages(
      type,
      [...(e.dataTransfer?.files ?? [])].filter((f) => f.type.startsWith('image/')),
    );
  });
  const entree = el('input');
  entree.type = 'file';
  entree.accept = 'image/png,image/jpeg,image/webp,image/gif,image/bmp';
  entree.multiple = true;
  entree.hidden = true;
  entree.id = `rtFichier-${type}`;
  entree.addEventListener('change', () => {
    void ajouterImages(type, [...(entree.files ?? [])]);
    entree.value = '';
  });
  const choisir = el('button', 'btn', TR('rt.img.choisir'));
  choisir.type = 'button';
  choisir.addEventListener('click', () => entree.click());
  const v = el('div', 'rt-vignettes');
  v.id = `rtVignettes-${type}`;
  d.append(zone, choisir, entree, v);
  return d;
}

// ---- preview, status, sending -----------------------------------------------

async function apercuMaj(): Promise<void> {
  const p = $r('rtApercu');
  if (!p || p.hidden) return;
  p.textContent = apercu(await documentDe('bug'));
}

function modifie(): void {
  if (!RT.moment) prendreMoment();
  const nom = $r('rtNomLigne');
  if (nom) nom.hidden = !($r<HTMLInputElement>('rtJoint')?.checked ?? true);
  void apercuMaj();
}

const STATUT_MS = 6000;
function dire(type: Type, message: string, erreur = false): void {
  const s = $r(`rtStatut-${type}`);
  if (!s) return;
  s.textContent = message;
  s.classList.toggle('danger', erreur);
  clearTimeout(Number(s.dataset['minuteur'] ?? 0));
  s.dataset['minuteur'] = String(window.setTimeout(() => (s.textContent = ''), STATUT_MS));
}

function lireFile(): EnFile[] {
  const f = store.get<EnFile[]>('rt.file', []);
  return Array.isArray(f) ? f : [];
}
function lireEnvois(): Envoi[] {
  const l = store.get<Envoi[]>('rt.envois', []);
  return Array.isArray(l) ? l : [];
}
function noter(e: Envoi): void {
  store.set('rt.envois', noterEnvoi(lireEnvois(), e));
  listeEnvois();
}

/** Adds a document to the queue; when the storage is full its images are dropped and the write tried again. */
function mettreEnFile(e: EnFile): void {
  const file = lireFile();
  if (ecrireStockage('rt.file', [...file, e])) return;
  const images = (e.corps['images'] as unknown[] | undefined)?.length ?? 0;
  const allege = { ...e, corps: { ...e.corps, images: [], images_non_gardees: images } };
  ecrireStockage('rt.file', [...file, allege]);
}

/** One exchange with the service, through the back end. */
async function rtPoster(doc: Record<string, unknown>): Promise<Poste> {
  if (!NATIVE) return lirePoste({ erreur: 'pas de programme' });
  try {
    return lirePoste(await appel('retour_envoyer', { corps: JSON.stringify(doc) }));
  } catch (e) {
    return lirePoste({ erreur: texteErreur(e) });
  }
}

function viderFormulaire(type: Type): void {
  const ids = type === 'bug' ? ['rtTitreBug', 'rtX', 'rtY', 'rtObtenu', 'rtAttendu', 'rtContourner'] : ['rtTitreIdee', 'rtDesc', 'rtBesoin'];
  for (const id of ids) {
    const c = $r<HTMLInputElement>(id);
    if (c) c.value = '';
  }
  const noms = type === 'bug' ? ['gravite', 'repro', 'depuis', 'zoneBug'] : ['importance', 'zoneIdee'];
  for (const n of noms) {
    RT.choix[n] = null;
    marquerChoix(n);
  }
  if (type === 'bug') {
    $r('rtEtapes')?.replaceChildren();
    etapesEnOrdre();
    RT.moment = null;
    const a = $r('rtApercu');
    if (a) a.textContent = '';
    tauxTexte();
  }
  RT.images[type] = [];
  vignettes(type);
}

/** The thank-you panel in place of a form, until "Signaler autre chose". */
function panneauFin(type: Type, titre: string, lignes: HTMLElement[]): void {
  const f = $r(`rtForm-${type}`);
  const p = $r(`rtFin-${type}`);
  if (!f || !p) return;
  const autre = el('button', 'btn', TR(type === 'bug' ? 'rt.autre.bug' : 'rt.autre.idee'));
  autre.type = 'button';
  autre.addEventListener('click', () => montrerForm(type));
  p.replaceChildren(el('h4', '', titre), ...lignes, autre);
  f.hidden = true;
  p.hidden = false;
}

function montrerForm(type: Type): void {
  const f = $r(`rtForm-${type}`);
  const p = $r(`rtFin-${type}`);
  if (f) f.hidden = false;
  if (p) p.hidden = true;
  $r(type === 'bug' ? 'rtTitreBug' : 'rtTitreIdee')?.focus();
}

/** Sends the current form (Envoyer, Ctrl + Enter). */
export async function rtEnvoyer(type: Type, force = false): Promise<void> {
  if (RT.envoi) return;
  const champs = type === 'bug' ? champsProbleme() : champsIdee();
  if (rienAEnvoyer(champs, type)) {
    dire(type, TR('rt.rien'), true);
    return;
  }
  const p = champs as ChampsProbleme;
  const avis = $r('rtSansRepro');
  if (type === 'bug' && !force && p.choix === null && p.x === null) {
    if (avis) avis.hidden = false;
    return;
  }
  if (avis) avis.hidden = true;
  RT.envoi = true;
  const bouton = $r<HTMLButtonElement>(`rtEnvoyer-${type}`);
  if (bouton) bouton.disabled = true;
  dire(type, TR('rt.envoi'));
  try {
    let doc: Record<string, unknown>;
    try {
      doc = await documentDe(type);
    } catch (e) {
      dire(type, texteErreur(e), true);
      return;
    }
    const titre = String(doc['titre'] ?? '');
    const le = String(doc['envoye_le']);
    const r = await rtPoster(doc);
    if (r.genre === 'ok') {
      noter({ ref: r.ref, jeton: r.jeton, type, titre, le, etat: 'envoye' });
      viderFormulaire(type);
      const ref = el('div', 'rt-ref', r.ref);
      ref.id = 'rtRef';
      panneauFin(type, TR('rt.merci'), [el('div', 'rt-lab', TR('rt.numero')), ref, el('div', 'note', TR('rt.numero.note'))]);
      dire(type, '');
    } else if (r.genre === 'reseau' || r.genre === 'serveur') {
      const id = idFile(Date.now());
      mettreEnFile({ id, type, titre, le, corps: doc });
      noter({ id, type, titre, le, etat: 'attente' });
      viderFormulaire(type);
      panneauFin(type, TR('rt.garde'), [el('div', 'note', TR('rt.garde.note'))]);
      dire(type, '');
      planifierFile(RT_FILE_MS);
    } else if (r.genre === 'trop') {
      dire(type, TR('rt.trop'), true);
    } else {
      // The server's message is shown as text, never as markup.
      dire(type, TR('rt.refuse', { e: r.message, mail: RT_SUPPORT }), true);
    }
  } finally {
    RT.envoi = false;
    if (bouton) bouton.disabled = false;
  }
}

/** The queue's runs: 20 s after start, then 10 minutes after a run that left reports behind. */
const RT_FILE_DEBUT_MS = 20_000;
const RT_FILE_MS = 600_000;

function planifierFile(ms: number): void {
  clearTimeout(RT.reessai);
  if (lireFile().length) RT.reessai = window.setTimeout(() => void rtFileEnvoyer(), ms);
}

/** Posts the queued reports in order; a missing connection, an unavailable server or a rate limit stops the run. */
export async function rtFileEnvoyer(): Promise<void> {
  if (RT.fileEnCours || !lireFile().length) return;
  RT.fileEnCours = true;
  listeEnvois();
  try {
    for (const e of lireFile()) {
      const r = await rtPoster(e.corps);
      if (r.genre === 'reseau' || r.genre === 'serveur' || r.genre === 'trop') break;
      if (r.genre === 'ok') noter({ id: e.id, type: e.type, titre: e.titre, le: e.le, etat: 'envoye', ref: r.ref, jeton: r.jeton });
      else noter({ id: e.id, type: e.type, titre: e.titre, le: e.le, etat: 'refuse', erreur: r.message });
      ecrireStockage(
        'rt.file',
        lireFile().filter((x) => x.id !== e.id),
      );
    }
  } finally {
    RT.fileEnCours = false;
    listeEnvois();
    planifierFile(RT_FILE_MS);
  }
}

function listeEnvois(): void {
  const l = lireEnvois();
  const tab = $r('rtTab-envois');
  if (tab) {
    tab.hidden = l.length === 0;
    tab.textContent = `${TR('rt.tab.envois')} (${l.length})`;
  }
  const boite = $r('rtListe');
  if (!boite) return;
  const date = (t: string) => {
    try {
      return new Date(t).toLocaleString(codeLangue(), { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });
    } catch {
      return t;
    }
  };
  boite.replaceChildren(
    ...l.map((e) => {
      const li = el('li', `rt-envoi rt-${e.etat}`);
      const ico = el('span', 'rt-ico', e.type === 'bug' ? '⚠' : '💡');
      ico.title = TR(e.type === 'bug' ? 'rt.e.bug' : 'rt.e.idee');
      const etat = e.etat === 'envoye' ? (e.ref ?? '') : TR(e.etat === 'attente' ? 'rt.attente' : 'rt.refuseE');
      li.append(ico, el('b', '', e.titre || TR('rt.sansTitre')), el('span', 'rt-etat', etat), el('span', 'muted', date(e.le)));
      if (e.etat === 'attente') {
        const b = el('button', 'btn', TR('rt.reessayer'));
        b.type = 'button';
        b.disabled = RT.fileEnCours;
        b.addEventListener('click', () => void rtFileEnvoyer());
        li.append(b);
      } else if (e.etat === 'refuse' && e.erreur) li.append(el('span', 'danger', e.erreur));
      return li;
    }),
  );
}

async function rtCopier(type: Type): Promise<void> {
  let t: string;
  try {
    t = apercu(await documentDe(type));
  } catch (e) {
    dire(type, texteErreur(e), true);
    return;
  }
  const ok = await copierPressePapier(t);
  dire(type, TR(ok ? 'rt.copie' : 'rt.copie.err'), !ok);
}

function barre(type: Type): HTMLElement {
  const b = el('div', 'rt-barre');
  const envoyer = el('button', 'btn primary', TR('rt.envoyer'));
  envoyer.type = 'button';
  envoyer.id = `rtEnvoyer-${type}`;
  envoyer.title = TR('rt.envoyer.k');
  envoyer.addEventListener('click', () => void rtEnvoyer(type));
  const copier = el('button', 'btn', TR('rt.copier'));
  copier.type = 'button';
  copier.addEventListener('click', () => void rtCopier(type));
  const effacer = el('button', 'btn', TR('rt.effacer'));
  effacer.type = 'button';
  effacer.addEventListener('click', () => {
    const maintenant = performance.now();
    if (maintenant - RT.effacer[type] > 3500) {
      RT.effacer[type] = maintenant;
      dire(type, TR('rt.effacer.encore'));
      return;
    }
    RT.effacer[type] = 0;
    viderFormulaire(type);
    dire(type, TR('rt.efface'));
  });
  const statut = el('span', 'rt-statut');
  statut.id = `rtStatut-${type}`;
  statut.setAttribute('aria-live', 'polite');
  b.append(envoyer, el('span', 'muted', TR('rt.envoyer.k')), copier, effacer, statut);
  return b;
}

function formProbleme(): HTMLElement {
  const f = el('div', 'rt-form');
  f.id = 'rtForm-bug';
  const titre = texte('rtTitreBug', 'rt.titre.ph', 200);
  const x = el('input', 'rt-nombre');
  x.id = 'rtX';
  const y = el('input', 'rt-nombre');
  y.id = 'rtY';
  for (const n of [x, y]) {
    n.type = 'number';
    n.min = '0';
    n.max = '999';
    n.step = '1';
    n.addEventListener('input', surXY);
  }
  const taux = el('span', 'rt-taux');
  taux.id = 'rtTaux';
  const precis = el('div', 'rt-precis');
  precis.append(el('span', '', TR('rt.precis')), ' ', x, ` ${TR('rt.foisSur')} `, y, ` ${TR('rt.essais')} `, taux);
  const repro = el('div', 'rt-champ');
  repro.id = 'rtRepro';
  repro.append(el('div', 'rt-lab', TR('rt.repro')), choix('repro', RT_REPRO, 'rt.r.'), precis);
  const etapes = el('div', 'rt-etapes');
  etapes.id = 'rtEtapes';
  const blocEtapes = el('div', 'rt-champ');
  blocEtapes.append(el('div', 'rt-lab', TR('rt.etapes')), etapes, el('div', 'note', TR('rt.etapes.aide')));
  const joint = el('input');
  joint.type = 'checkbox';
  joint.id = 'rtJoint';
  joint.checked = true;
  const nom = el('input');
  nom.type = 'checkbox';
  nom.id = 'rtNom';
  const lJoint = el('label', 'chk');
  lJoint.append(joint, ' ', TR('rt.joint'));
  const lNom = el('label', 'chk');
  lNom.id = 'rtNomLigne';
  lNom.append(nom, ' ', TR('rt.nom'));
  const voir = el('button', 'btn', TR('rt.voir'));
  voir.type = 'button';
  voir.id = 'rtVoir';
  const pre = el('pre', 'rt-apercu');
  pre.id = 'rtApercu';
  pre.hidden = true;
  voir.addEventListener('click', () => {
    pre.hidden = !pre.hidden;
    voir.textContent = TR(pre.hidden ? 'rt.voir' : 'rt.masquer');
    void apercuMaj();
  });
  for (const c of [joint, nom]) c.addEventListener('change', modifie);
  const infos = el('div', 'rt-champ');
  infos.append(el('div', 'rt-lab', TR('rt.joint.h')), lJoint, el('div', 'note', TR('rt.joint.note')), lNom, voir, pre);
  const avis = el('div', 'rt-avis');
  avis.id = 'rtSansRepro';
  avis.setAttribute('role', 'alert');
  avis.hidden = true;
  const indiquer = el('button', 'btn', TR('rt.indiquer'));
  indiquer.type = 'button';
  indiquer.addEventListener('click', () => {
    avis.hidden = true;
    repro.scrollIntoView({ block: 'center' });
    repro.classList.add('rt-eclaire');
    window.setTimeout(() => repro.classList.remove('rt-eclaire'), 1700);
    repro.querySelector<HTMLElement>('.rt-opt')?.focus();
  });
  const quandMeme = el('button', 'btn', TR('rt.quandMeme'));
  quandMeme.type = 'button';
  quandMeme.id = 'rtQuandMeme';
  quandMeme.addEventListener('click', () => void rtEnvoyer('bug', true));
  avis.append(el('div', '', TR('rt.sansRepro')), indiquer, quandMeme);
  f.append(
    el('div', 'note', TR('rt.facultatif')),
    ligneChamp('rt.titre.bug', titre),
    (() => {
      const d = el('div', 'rt-champ');
      d.append(el('div', 'rt-lab', TR('rt.gravite')), choix('gravite', RT_GRAV, 'rt.g.'));
      return d;
    })(),
    repro,
    blocEtapes,
    ligneChamp('rt.obtenu', texte('rtObtenu', 'rt.obtenu.ph', 4000, true)),
    ligneChamp('rt.attendu', texte('rtAttendu', 'rt.attendu.ph', 4000, true)),
    (() => {
      const d = el('div', 'rt-champ');
      d.append(el('div', 'rt-lab', TR('rt.depuis')), choix('depuis', RT_DEPUIS, 'rt.d.'));
      return d;
    })(),
    ligneChamp('rt.contourner', texte('rtContourner', 'rt.contourner.ph', 300)),
    (() => {
      const d = el('div', 'rt-champ');
      d.append(el('div', 'rt-lab', TR('rt.zone')), choix('zoneBug', RT_ZONES, 'rt.z.'));
      return d;
    })(),
    (() => {
      const d = el('div', 'rt-champ');
      d.append(el('div', 'rt-lab', TR('rt.captures')), blocImages('bug'));
      return d;
    })(),
    infos,
    ligneChamp('rt.mail', texte('rtMailBug', 'rt.mail.ph', 120), 'rt.mail.note'),
    avis,
    barre('bug'),
  );
  for (const id of ['rtTitreBug', 'rtObtenu', 'rtAttendu', 'rtContourner']) f.querySelector(`#${id}`)?.addEventListener('input', modifie);
  return f;
}

function formIdee(): HTMLElement {
  const f = el('div', 'rt-form');
  f.id = 'rtForm-idee';
  const ligneChoix = <P extends string, V extends string>(cle: CleTexte, nom: string, valeurs: readonly V[], prefixe: Prefixe<P, V>) => {
    const d = el('div', 'rt-champ');
    d.append(el('div', 'rt-lab', TR(cle)), choix(nom, valeurs, prefixe));
    return d;
  };
  const images = el('div', 'rt-champ');
  images.append(el('div', 'rt-lab', TR('rt.images')), blocImages('idee'));
  f.append(
    el('div', 'note', TR('rt.facultatif')),
    ligneChamp('rt.idee.titre', texte('rtTitreIdee', 'rt.titre.ph', 200)),
    ligneChamp('rt.idee.desc', texte('rtDesc', 'rt.idee.desc.ph', 4000, true)),
    ligneChamp('rt.idee.besoin', texte('rtBesoin', 'rt.idee.besoin.ph', 4000, true)),
    ligneChoix('rt.idee.import', 'importance', RT_IMPORT, 'rt.i.'),
    ligneChoix('rt.zone', 'zoneIdee', RT_ZONES, 'rt.z.'),
    images,
    ligneChamp('rt.mail', texte('rtMailIdee', 'rt.mail.ph', 120), 'rt.mail.note'),
    el('div', 'note', TR('rt.idee.note')),
    barre('idee'),
  );
  return f;
}

function choisirOnglet(o: Onglet): void {
  RT.onglet = o;
  for (const t of ['bug', 'idee', 'envois'] as const) {
    const b = $r(`rtTab-${t}`);
    b?.setAttribute('aria-selected', String(t === o));
    if (b) b.tabIndex = t === o ? 0 : -1;
    const page = $r(`rtPage-${t}`);
    if (page) page.hidden = t !== o;
  }
  if (o === 'envois') {
    listeEnvois();
    void rtFileEnvoyer();
  }
}

function construire(): HTMLElement {
  const boite = el('div', 'rt');
  boite.id = 'rtBoite';
  const onglets = el('div', 'rt-onglets');
  onglets.setAttribute('role', 'tablist');
  for (const [o, cle] of [
    ['bug', 'rt.tab.bug'],
    ['idee', 'rt.tab.idee'],
    ['envois', 'rt.tab.envois'],
  ] as const) {
    const b = el('button', 'rt-onglet', TR(cle));
    b.type = 'button';
    b.id = `rtTab-${o}`;
    b.setAttribute('role', 'tab');
    b.addEventListener('click', () => choisirOnglet(o));
    b.addEventListener('keydown', (e) => {
      if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
      e.preventDefault();
      const visibles = [...onglets.querySelectorAll<HTMLElement>('.rt-onglet')].filter((x) => !x.hidden);
      const i = visibles.indexOf(b);
      const s = visibles[(i + (e.key === 'ArrowRight' ? 1 : visibles.length - 1)) % visibles.length]!;
      s.click();
      s.focus();
    });
    onglets.append(b);
  }
  // A form's page, with the place of its end message (hidden until it is sent).
  const pageForm = (id: string, form: HTMLElement): HTMLElement => {
    const page = el('div', 'rt-page');
    page.id = `rtPage-${id}`;
    const fin = el('div', 'rt-fin');
    fin.id = `rtFin-${id}`;
    fin.hidden = true;
    page.append(form, fin);
    return page;
  };
  const bug = pageForm('bug', formProbleme());
  const idee = pageForm('idee', formIdee());
  const envois = el('div', 'rt-page');
  envois.id = 'rtPage-envois';
  const liste = el('ul', 'rt-liste');
  liste.id = 'rtListe';
  envois.append(liste);
  boite.append(onglets, bug, idee, envois);
  // The e-mail is shared by both forms and kept.
  const mail = store.get<string>('rt.contact', '');
  for (const [id, autre] of [
    ['rtMailBug', 'rtMailIdee'],
    ['rtMailIdee', 'rtMailBug'],
  ] as const) {
    const c = boite.querySelector<HTMLInputElement>(`#${id}`)!;
    c.value = typeof mail === 'string' ? mail : '';
    c.addEventListener('input', () => {
      boite.querySelector<HTMLInputElement>(`#${autre}`)!.value = c.value;
      store.set('rt.contact', c.value);
    });
  }
  // Images pasted anywhere in the form go to the form shown.
  boite.addEventListener('paste', (e) => {
    const f = [...(e.clipboardData?.files ?? [])].filter((x) => x.type.startsWith('image/'));
    if (!f.length || RT.onglet === 'envois') return;
    e.preventDefault();
    void ajouterImages(RT.onglet, f);
  });
  // Keys typed in the form never reach the page's shortcuts; Escape closes the settings.
  boite.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') return;
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey) && !e.repeat && RT.onglet !== 'envois') {
      e.preventDefault();
      void rtEnvoyer(RT.onglet);
    }
    e.stopPropagation();
  });
  return boite;
}

/** Opens the settings on the reports and a tab, with a new moment (F8). */
export function rtOuvrir(onglet: Onglet = 'bug'): void {
  if (onglet === 'bug') prendreMoment();
  toggleSettings(true);
  loCat('retours');
  choisirOnglet(onglet);
  if (onglet !== 'envois') montrerForm(onglet);
}

export function installerRetours(): void {
  ajouterTextes(TEXTES_RETOURS);
  const boite = construire();
  declarerSection('retours', 'rt.h', boite);
  etapesEnOrdre();
  choisirOnglet('bug');
  listeEnvois();
  busCadre.sur('langue', listeEnvois);
  document.addEventListener('keydown', (e) => {
    if (e.defaultPrevented || e.key !== 'F8' || e.repeat || e.ctrlKey || e.altKey || e.shiftKey || e.metaKey) return;
    e.preventDefault();
    rtOuvrir('bug');
  });
  if (NATIVE) {
    void version().then(versionsVues);
    planifierFile(RT_FILE_DEBUT_MS);
    addEventListener('online', () => void rtFileEnvoyer());
  }
}
