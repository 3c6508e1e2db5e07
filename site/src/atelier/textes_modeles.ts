// The generators' texts: the template menu, the palette menu, the statuses of
// the dice, the palettes and the variant, in the six languages; then the
// templates', groups', palettes' and sections' labels by their French text.

import type { Texte } from '../cadre/commun/index.ts';

const fr = {
  'gen.surprise': 'Surprenez-moi (au hasard)',
  'gen.surprise.nom': 'Surprise',
  'gen.search': 'Chercher un modèle (feu, 3D, titre…)',
  'gen.pal.h': 'Recolorer toute la création',
  'gen.st.pal': 'Palette « {name} » appliquée à toute la création (Ctrl + Z pour revenir).',
  'gen.st.var': 'Une variante : tout a un peu bougé (Ctrl + Z pour revenir, ou recommencez).',
  'gen.st.des': '{name} : réglages tirés au hasard (Ctrl + Z pour revenir).',
  'gen.st.desFond': 'Fond et effets tirés au hasard (Ctrl + Z pour revenir).',
  'gen.st.reset': 'Réglages par défaut rétablis (Ctrl + Z pour revenir).',
  'gen.st.sec': 'Au hasard : « {name} ». Recommencez, ou Ctrl + Z pour revenir.',
  'gen.des.t': 'Au hasard, seulement « {name} » (Ctrl + Z pour revenir)',
} satisfies Record<string, Texte>;

type Cle = keyof typeof fr;

declare module '../cadre/commun/langues.ts' {
  interface Textes extends Record<Cle, true> {}
}

const en: Record<Cle, Texte> = {
  'gen.surprise': 'Surprise me (at random)',
  'gen.surprise.nom': 'Surprise',
  'gen.search': 'Search a template (fire, 3D, title…)',
  'gen.pal.h': 'Recolour the whole creation',
  'gen.st.pal': 'Palette “{name}” applied to the whole creation (Ctrl + Z to go back).',
  'gen.st.var': 'A variant: everything moved a little (Ctrl + Z to go back, or try again).',
  'gen.st.des': '{name}: settings drawn at random (Ctrl + Z to go back).',
  'gen.st.desFond': 'Background and effects drawn at random (Ctrl + Z to go back).',
  'gen.st.reset': 'Default settings restored (Ctrl + Z to go back).',
  'gen.st.sec': 'At random: “{name}”. Try again, or Ctrl + Z to go back.',
  'gen.des.t': 'At random, only “{name}” (Ctrl + Z to go back)',
};

const de: Record<Cle, Texte> = {
  'gen.surprise': 'Überrasch mich (zufällig)',
  'gen.surprise.nom': 'Überraschung',
  'gen.search': 'Vorlage suchen (Feuer, 3D, Titel…)',
  'gen.pal.h': 'Die ganze Kreation umfärben',
  'gen.st.pal': 'Palette „{name}“ auf die ganze Kreation angewendet (Strg + Z zum Zurücknehmen).',
  'gen.st.var': 'Eine Variante: alles hat sich ein wenig bewegt (Strg + Z zum Zurücknehmen, oder noch einmal).',
  'gen.st.des': '{name}: Einstellungen zufällig gezogen (Strg + Z zum Zurücknehmen).',
  'gen.st.desFond': 'Hintergrund und Effekte zufällig gezogen (Strg + Z zum Zurücknehmen).',
  'gen.st.reset': 'Standardeinstellungen wiederhergestellt (Strg + Z zum Zurücknehmen).',
  'gen.st.sec': 'Zufällig: „{name}“. Noch einmal, oder Strg + Z zum Zurücknehmen.',
  'gen.des.t': 'Zufällig, nur „{name}“ (Strg + Z zum Zurücknehmen)',
};

const es: Record<Cle, Texte> = {
  'gen.surprise': 'Sorpréndeme (al azar)',
  'gen.surprise.nom': 'Sorpresa',
  'gen.search': 'Buscar una plantilla (fuego, 3D, título…)',
  'gen.pal.h': 'Cambiar los colores de toda la creación',
  'gen.st.pal': 'Paleta «{name}» aplicada a toda la creación (Ctrl + Z para volver).',
  'gen.st.var': 'Una variante: todo se ha movido un poco (Ctrl + Z para volver, o vuelva a intentarlo).',
  'gen.st.des': '{name}: ajustes elegidos al azar (Ctrl + Z para volver).',
  'gen.st.desFond': 'Fondo y efectos elegidos al azar (Ctrl + Z para volver).',
  'gen.st.reset': 'Ajustes predeterminados restablecidos (Ctrl + Z para volver).',
  'gen.st.sec': 'Al azar: «{name}». Vuelva a intentarlo, o Ctrl + Z para volver.',
  'gen.des.t': 'Al azar, solo «{name}» (Ctrl + Z para volver)',
};

const ptBR: Record<Cle, Texte> = {
  'gen.surprise': 'Surpreenda-me (ao acaso)',
  'gen.surprise.nom': 'Surpresa',
  'gen.search': 'Procurar um modelo (fogo, 3D, título…)',
  'gen.pal.h': 'Recolorir toda a criação',
  'gen.st.pal': 'Paleta “{name}” aplicada a toda a criação (Ctrl + Z para voltar).',
  'gen.st.var': 'Uma variante: tudo se mexeu um pouco (Ctrl + Z para voltar, ou tente de novo).',
  'gen.st.des': '{name}: ajustes sorteados (Ctrl + Z para voltar).',
  'gen.st.desFond': 'Fundo e efeitos sorteados (Ctrl + Z para voltar).',
  'gen.st.reset': 'Ajustes padrão restaurados (Ctrl + Z para voltar).',
  'gen.st.sec': 'Ao acaso: “{name}”. Tente de novo, ou Ctrl + Z para voltar.',
  'gen.des.t': 'Ao acaso, só “{name}” (Ctrl + Z para voltar)',
};

const ja: Record<Cle, Texte> = {
  'gen.surprise': 'おまかせ (ランダム)',
  'gen.surprise.nom': 'サプライズ',
  'gen.search': 'テンプレートを検索 (炎、3D、タイトル…)',
  'gen.pal.h': '作品全体の色を変える',
  'gen.st.pal': 'パレット「{name}」を作品全体に適用しました (Ctrl + Z で元に戻せます)。',
  'gen.st.var': 'バリエーション: すべてが少し動きました (Ctrl + Z で元に戻すか、もう一度)。',
  'gen.st.des': '{name}: 設定をランダムに選びました (Ctrl + Z で元に戻せます)。',
  'gen.st.desFond': '背景とエフェクトをランダムに選びました (Ctrl + Z で元に戻せます)。',
  'gen.st.reset': '既定の設定に戻しました (Ctrl + Z で元に戻せます)。',
  'gen.st.sec': 'ランダム:「{name}」。もう一度試すか、Ctrl + Z で元に戻せます。',
  'gen.des.t': 'ランダム、「{name}」だけ (Ctrl + Z で元に戻せます)',
};

export const TEXTES_MODELES: Record<string, Record<string, Texte>> = { fr, en, de, es, 'pt-BR': ptBR, ja };

// ---- labels ----

// prettier-ignore
const LIGNES: readonly (readonly [fr: string, en: string, de: string, es: string, ptBR: string, ja: string])[] = [
  // The menu's groups.
  ['Pour commencer', 'To start with', 'Zum Einstieg', 'Para empezar', 'Para começar', 'はじめに'],
  ['Ambiances', 'Atmospheres', 'Stimmungen', 'Ambientes', 'Ambientes', '雰囲気'],
  ['Cosmos et 3D', 'Cosmos and 3D', 'Kosmos und 3D', 'Cosmos y 3D', 'Cosmos e 3D', '宇宙と 3D'],
  ['Graphique', 'Graphic', 'Grafisch', 'Gráfico', 'Gráfico', 'グラフィック'],
  ['Musique et harmonie', 'Music and harmony', 'Musik und Harmonie', 'Música y armonía', 'Música e harmonia', '音楽とハーモニー'],
  ['Pour le stream', 'For the stream', 'Für den Stream', 'Para el stream', 'Para a live', '配信用'],
  ['Pour finir', 'To end with', 'Zum Schluss', 'Para terminar', 'Para terminar', 'その他'],
  // The templates.
  ['Cercle pulsé', 'Pulsing circle', 'Pulsierender Kreis', 'Círculo pulsante', 'Círculo pulsante', '脈打つ円'],
  ['Barres néon', 'Neon bars', 'Neonbalken', 'Barras de neón', 'Barras neon', 'ネオンバー'],
  ['Onde et étincelles', 'Wave and sparks', 'Welle und Funken', 'Onda y chispas', 'Onda e faíscas', '波と火花'],
  ['Kaléidoscope', 'Kaleidoscope', 'Kaleidoskop', 'Caleidoscopio', 'Caleidoscópio', '万華鏡'],
  ['Crêtes', 'Ridges', 'Grate', 'Crestas', 'Cristas', '稜線'],
  ['Cascade', 'Waterfall', 'Wasserfall', 'Cascada', 'Cascata', 'ウォーターフォール'],
  ['Respiration', 'Breathing', 'Atmung', 'Respiración', 'Respiração', '呼吸'],
  ['Aurore boréale', 'Northern lights', 'Nordlicht', 'Aurora boreal', 'Aurora boreal', 'オーロラ'],
  ['Aurore et étoiles filantes', 'Aurora and shooting stars', 'Polarlicht und Sternschnuppen', 'Aurora y estrellas fugaces', 'Aurora e estrelas cadentes', 'オーロラと流れ星'],
  ['Fumée colorée', 'Coloured smoke', 'Farbiger Rauch', 'Humo de colores', 'Fumaça colorida', '色とりどりの煙'],
  ['Feu de camp', 'Campfire', 'Lagerfeuer', 'Fogata', 'Fogueira', 'キャンプファイヤー'],
  ['Océan la nuit', 'Ocean at night', 'Ozean bei Nacht', 'Océano de noche', 'Oceano à noite', '夜の海'],
  ['Ville la nuit', 'City at night', 'Stadt bei Nacht', 'Ciudad de noche', 'Cidade à noite', '夜の街'],
  ['Lampe à lave', 'Lava lamp', 'Lavalampe', 'Lámpara de lava', 'Luminária de lava', 'ラバランプ'],
  ['Arbre de vie', 'Tree of life', 'Lebensbaum', 'Árbol de la vida', 'Árvore da vida', '生命の樹'],
  ['Pluie de cœurs', 'Rain of hearts', 'Herzregen', 'Lluvia de corazones', 'Chuva de corações', 'ハートの雨'],
  ['Orage', 'Thunderstorm', 'Gewitter', 'Tormenta', 'Tempestade', '雷雨'],
  ['Code qui tombe', 'Falling code', 'Fallender Code', 'Código que cae', 'Código caindo', '降り注ぐコード'],
  ['Tunnel infini', 'Endless tunnel', 'Endloser Tunnel', 'Túnel infinito', 'Túnel infinito', '無限トンネル'],
  ['Hyperespace', 'Hyperspace', 'Hyperraum', 'Hiperespacio', 'Hiperespaço', 'ハイパースペース'],
  ['Trou noir', 'Black hole', 'Schwarzes Loch', 'Agujero negro', 'Buraco negro', 'ブラックホール'],
  ['Singularité en kaléidoscope', 'Kaleidoscope singularity', 'Singularität im Kaleidoskop', 'Singularidad en caleidoscopio', 'Singularidade em caleidoscópio', '万華鏡の特異点'],
  ['Galaxie', 'Galaxy', 'Galaxie', 'Galaxia', 'Galáxia', '銀河'],
  ['Géométrie sacrée', 'Sacred geometry', 'Heilige Geometrie', 'Geometría sagrada', 'Geometria sagrada', '神聖幾何学'],
  ['Hypercube', 'Hypercube', 'Hyperwürfel', 'Hipercubo', 'Hipercubo', '超立方体'],
  ['Planète sonore', 'Sound planet', 'Klangplanet', 'Planeta sonoro', 'Planeta sonoro', '音の惑星'],
  ['Spirale hypnotique', 'Hypnotic spiral', 'Hypnotische Spirale', 'Espiral hipnótica', 'Espiral hipnótica', '催眠スパイラル'],
  ['Synthwave', 'Synthwave', 'Synthwave', 'Synthwave', 'Synthwave', 'シンセウェイブ'],
  ['Fantômes', 'Ghosts', 'Geister', 'Fantasmas', 'Fantasmas', 'ゴースト'],
  ['Spectre en 3D', '3D spectrum', '3D-Spektrum', 'Espectro en 3D', 'Espectro em 3D', '3D スペクトラム'],
  ['Miroir liquide', 'Liquid mirror', 'Flüssiger Spiegel', 'Espejo líquido', 'Espelho líquido', '液体の鏡'],
  ['Glitch', 'Glitch', 'Glitch', 'Glitch', 'Glitch', 'グリッチ'],
  ['Courants', 'Currents', 'Strömungen', 'Corrientes', 'Correntes', '流れ'],
  ['Vitrail', 'Stained glass', 'Buntglasfenster', 'Vitral', 'Vitral', 'ステンドグラス'],
  ['Sonar', 'Sonar', 'Sonar', 'Sonar', 'Sonar', 'ソナー'],
  ['Spectacle laser', 'Laser show', 'Lasershow', 'Espectáculo láser', 'Show de laser', 'レーザーショー'],
  ['Studio vintage', 'Vintage studio', 'Vintage-Studio', 'Estudio vintage', 'Estúdio vintage', 'ヴィンテージスタジオ'],
  ['Cercle des quintes', 'Circle of fifths', 'Quintenzirkel', 'Círculo de quintas', 'Ciclo das quintas', '五度圏'],
  ['Sable qui chante', 'Singing sand', 'Singender Sand', 'Arena que canta', 'Areia que canta', '歌う砂'],
  ['Couleur des notes', 'Colour of the notes', 'Farbe der Noten', 'Color de las notas', 'Cor das notas', '音の色'],
  ['Largeur stéréo', 'Stereo width', 'Stereobreite', 'Anchura estéreo', 'Largura estéreo', 'ステレオの広がり'],
  ['Titre pour le stream', 'Title for the stream', 'Titel für den Stream', 'Título para el stream', 'Título para a live', '配信用タイトル'],
  ['Tonalité et tempo', 'Key and tempo', 'Tonart und Tempo', 'Tonalidad y tempo', 'Tonalidade e andamento', '調とテンポ'],
  ['Titre en poussière d’étoiles', 'Title in stardust', 'Titel aus Sternenstaub', 'Título en polvo de estrellas', 'Título em poeira de estrelas', '星くずのタイトル'],
  ['La fête', 'The party', 'Die Party', 'La fiesta', 'A festa', 'パーティー'],
  ['Vide (juste un fond)', 'Empty (just a background)', 'Leer (nur ein Hintergrund)', 'Vacía (solo un fondo)', 'Vazia (só um fundo)', '空 (背景だけ)'],
  // The palettes.
  ['Néon', 'Neon', 'Neon', 'Neón', 'Neon', 'ネオン'],
  ['Coucher de soleil', 'Sunset', 'Sonnenuntergang', 'Puesta de sol', 'Pôr do sol', '夕焼け'],
  ['Océan', 'Ocean', 'Ozean', 'Océano', 'Oceano', '海'],
  ['Feu', 'Fire', 'Feuer', 'Fuego', 'Fogo', '炎'],
  ['Forêt', 'Forest', 'Wald', 'Bosque', 'Floresta', '森'],
  ['Glace', 'Ice', 'Eis', 'Hielo', 'Gelo', '氷'],
  ['Or', 'Gold', 'Gold', 'Oro', 'Ouro', '金'],
  ['Vaporwave', 'Vaporwave', 'Vaporwave', 'Vaporwave', 'Vaporwave', 'ヴェイパーウェイヴ'],
  ['Pastel', 'Pastel', 'Pastell', 'Pastel', 'Pastel', 'パステル'],
  ['Toxique', 'Toxic', 'Giftig', 'Tóxico', 'Tóxico', 'トキシック'],
  ['Sang', 'Blood', 'Blut', 'Sangre', 'Sangue', '血'],
  ['Noir et blanc', 'Black and white', 'Schwarzweiß', 'Blanco y negro', 'Preto e branco', '白黒'],
  // The settings panel's sections that have dice.
  ['Forme', 'Shape', 'Form', 'Forma', 'Forma', '形'],
  ['Position et mouvement', 'Position and motion', 'Position und Bewegung', 'Posición y movimiento', 'Posição e movimento', '位置と動き'],
  ['Copies en série', 'Copies in series', 'Kopien in Reihe', 'Copias en serie', 'Cópias em série', '連続コピー'],
  ['Échos dans le temps', 'Echoes in time', 'Echos in der Zeit', 'Ecos en el tiempo', 'Ecos no tempo', '時間のエコー'],
  ['Couleur et lumière', 'Colour and light', 'Farbe und Licht', 'Color y luz', 'Cor e luz', '色と光'],
  ['Traînée', 'Trail', 'Spur', 'Estela', 'Rastro', '残像'],
  ['Caméra', 'Camera', 'Kamera', 'Cámara', 'Câmera', 'カメラ'],
];

const LANGUES = ['en', 'de', 'es', 'pt-BR', 'ja'] as const;

/** The labels' translations as further tables of the languages ({code: {lab: {French: translation}}}). */
export const LABELS_MODELES_TR: Record<string, { lab: Record<string, string> }> = Object.fromEntries(
  LANGUES.map((code, i) => [code, { lab: Object.fromEntries(LIGNES.map((r) => [r[0], r[i + 1]!])) }]),
);

/** Every French label of the table, for the tests. */
export const FRANCAIS_MODELES: readonly string[] = LIGNES.map((l) => l[0]);
