// The Atelier's texts about creations (names, undo, deletion, share codes,
// import) in the six languages, added to the frame's tables. The French table
// gives the keys.

import type { Texte } from '../cadre/commun/index.ts';

const fr = {
  'cr.untitled': 'Sans nom',
  'cr.mine': 'Ma visualisation',
  'cr.imported': 'Importée',
  'cr.copy': '{name} (copie)',
  'cr.st.new': 'Nouvelle création : « {name} ».',
  'cr.st.dup': 'Création dupliquée.',
  'cr.st.arm': 'Cliquez encore sur la corbeille pour supprimer « {name} ».',
  'cr.del.t': 'Cliquer encore pour supprimer « {name} »',
  'cr.st.del': '« {name} » supprimée.',
  'cr.undo': 'Annuler',
  'cr.undo.t': 'Remettre « {name} » (Ctrl + Z)',
  'cr.st.back': '« {name} » est revenue.',
  'cr.st.undone': 'Annulé.',
  'cr.st.redone': 'Rétabli.',
  'cr.st.full': 'Impossible d’enregistrer vos créations : l’espace est plein. Retirez une image ou supprimez une ancienne création.',
  'cr.st.copied': 'Code de « {name} » copié : collez-le où vous voulez ({size}).',
  'cr.share.h': 'Code de la création',
  'cr.share.d': 'Copiez-le (Ctrl + C) et envoyez-le : il se colle dans « Importer ».',
  'cr.imp.ph': 'Collez ici le code (ULMA1:…)',
  'cr.imp.btn': 'Importer',
  'cr.imp.bad': 'Ce code n’est pas une création d’Ulma (ou il est incomplet).',
  'cr.st.imported': '« {name} » importée.',
} satisfies Record<string, Texte>;

type Cle = keyof typeof fr;

declare module '../cadre/commun/langues.ts' {
  interface Textes extends Record<Cle, true> {}
}

const en: Record<Cle, Texte> = {
  'cr.untitled': 'Untitled',
  'cr.mine': 'My visualisation',
  'cr.imported': 'Imported',
  'cr.copy': '{name} (copy)',
  'cr.st.new': 'New creation: “{name}”.',
  'cr.st.dup': 'Creation duplicated.',
  'cr.st.arm': 'Click the bin again to delete “{name}”.',
  'cr.del.t': 'Click again to delete “{name}”',
  'cr.st.del': '“{name}” deleted.',
  'cr.undo': 'Undo',
  'cr.undo.t': 'Bring back “{name}” (Ctrl + Z)',
  'cr.st.back': '“{name}” is back.',
  'cr.st.undone': 'Undone.',
  'cr.st.redone': 'Redone.',
  'cr.st.full': 'Your creations cannot be saved: the storage is full. Remove an image or delete an old creation.',
  'cr.st.copied': 'Code of “{name}” copied: paste it wherever you like ({size}).',
  'cr.share.h': 'Code of the creation',
  'cr.share.d': 'Copy it (Ctrl + C) and send it: it pastes into “Import”.',
  'cr.imp.ph': 'Paste the code here (ULMA1:…)',
  'cr.imp.btn': 'Import',
  'cr.imp.bad': 'This code is not an Ulma creation (or it is incomplete).',
  'cr.st.imported': '“{name}” imported.',
};

const de: Record<Cle, Texte> = {
  'cr.untitled': 'Ohne Namen',
  'cr.mine': 'Meine Visualisierung',
  'cr.imported': 'Importiert',
  'cr.copy': '{name} (Kopie)',
  'cr.st.new': 'Neue Kreation: „{name}“.',
  'cr.st.dup': 'Kreation dupliziert.',
  'cr.st.arm': 'Klicken Sie noch einmal auf den Papierkorb, um „{name}“ zu löschen.',
  'cr.del.t': 'Noch einmal klicken, um „{name}“ zu löschen',
  'cr.st.del': '„{name}“ gelöscht.',
  'cr.undo': 'Rückgängig',
  'cr.undo.t': '„{name}“ zurückholen (Strg + Z)',
  'cr.st.back': '„{name}“ ist zurück.',
  'cr.st.undone': 'Rückgängig gemacht.',
  'cr.st.redone': 'Wiederhergestellt.',
  'cr.st.full': 'Ihre Kreationen können nicht gespeichert werden: Der Speicher ist voll. Entfernen Sie ein Bild oder löschen Sie eine alte Kreation.',
  'cr.st.copied': 'Code von „{name}“ kopiert: Fügen Sie ihn ein, wo Sie möchten ({size}).',
  'cr.share.h': 'Code der Kreation',
  'cr.share.d': 'Kopieren Sie ihn (Strg + C) und senden Sie ihn: Er wird unter „Importieren“ eingefügt.',
  'cr.imp.ph': 'Code hier einfügen (ULMA1:…)',
  'cr.imp.btn': 'Importieren',
  'cr.imp.bad': 'Dieser Code ist keine Ulma-Kreation (oder er ist unvollständig).',
  'cr.st.imported': '„{name}“ importiert.',
};

const es: Record<Cle, Texte> = {
  'cr.untitled': 'Sin nombre',
  'cr.mine': 'Mi visualización',
  'cr.imported': 'Importada',
  'cr.copy': '{name} (copia)',
  'cr.st.new': 'Nueva creación: «{name}».',
  'cr.st.dup': 'Creación duplicada.',
  'cr.st.arm': 'Haga clic otra vez en la papelera para eliminar «{name}».',
  'cr.del.t': 'Haga clic otra vez para eliminar «{name}»',
  'cr.st.del': '«{name}» eliminada.',
  'cr.undo': 'Deshacer',
  'cr.undo.t': 'Recuperar «{name}» (Ctrl + Z)',
  'cr.st.back': '«{name}» ha vuelto.',
  'cr.st.undone': 'Deshecho.',
  'cr.st.redone': 'Rehecho.',
  'cr.st.full': 'No se pueden guardar sus creaciones: el espacio está lleno. Quite una imagen o elimine una creación antigua.',
  'cr.st.copied': 'Código de «{name}» copiado: péguelo donde quiera ({size}).',
  'cr.share.h': 'Código de la creación',
  'cr.share.d': 'Cópielo (Ctrl + C) y envíelo: se pega en «Importar».',
  'cr.imp.ph': 'Pegue aquí el código (ULMA1:…)',
  'cr.imp.btn': 'Importar',
  'cr.imp.bad': 'Este código no es una creación de Ulma (o está incompleto).',
  'cr.st.imported': '«{name}» importada.',
};

const ptBR: Record<Cle, Texte> = {
  'cr.untitled': 'Sem nome',
  'cr.mine': 'Minha visualização',
  'cr.imported': 'Importada',
  'cr.copy': '{name} (cópia)',
  'cr.st.new': 'Nova criação: “{name}”.',
  'cr.st.dup': 'Criação duplicada.',
  'cr.st.arm': 'Clique de novo na lixeira para excluir “{name}”.',
  'cr.del.t': 'Clique de novo para excluir “{name}”',
  'cr.st.del': '“{name}” excluída.',
  'cr.undo': 'Desfazer',
  'cr.undo.t': 'Trazer “{name}” de volta (Ctrl + Z)',
  'cr.st.back': '“{name}” voltou.',
  'cr.st.undone': 'Desfeito.',
  'cr.st.redone': 'Refeito.',
  'cr.st.full': 'Não foi possível salvar suas criações: o espaço está cheio. Remova uma imagem ou exclua uma criação antiga.',
  'cr.st.copied': 'Código de “{name}” copiado: cole onde quiser ({size}).',
  'cr.share.h': 'Código da criação',
  'cr.share.d': 'Copie (Ctrl + C) e envie: ele é colado em “Importar”.',
  'cr.imp.ph': 'Cole o código aqui (ULMA1:…)',
  'cr.imp.btn': 'Importar',
  'cr.imp.bad': 'Este código não é uma criação do Ulma (ou está incompleto).',
  'cr.st.imported': '“{name}” importada.',
};

const ja: Record<Cle, Texte> = {
  'cr.untitled': '名前なし',
  'cr.mine': 'マイ ビジュアライザー',
  'cr.imported': 'インポート',
  'cr.copy': '{name} (コピー)',
  'cr.st.new': '新しい作品:「{name}」。',
  'cr.st.dup': '作品を複製しました。',
  'cr.st.arm': '「{name}」を削除するには、もう一度ごみ箱をクリックしてください。',
  'cr.del.t': 'もう一度クリックすると「{name}」を削除します',
  'cr.st.del': '「{name}」を削除しました。',
  'cr.undo': '元に戻す',
  'cr.undo.t': '「{name}」を元に戻す (Ctrl + Z)',
  'cr.st.back': '「{name}」を元に戻しました。',
  'cr.st.undone': '元に戻しました。',
  'cr.st.redone': 'やり直しました。',
  'cr.st.full': '作品を保存できません: 保存領域がいっぱいです。画像を外すか、古い作品を削除してください。',
  'cr.st.copied': '「{name}」のコードをコピーしました: 好きな場所に貼り付けてください ({size})。',
  'cr.share.h': '作品のコード',
  'cr.share.d': 'コピー (Ctrl + C) して送ってください:「インポート」に貼り付けられます。',
  'cr.imp.ph': 'ここにコードを貼り付け (ULMA1:…)',
  'cr.imp.btn': 'インポート',
  'cr.imp.bad': 'このコードは Ulma の作品ではありません (または不完全です)。',
  'cr.st.imported': '「{name}」をインポートしました。',
};

// The renderer's texts: the picture of a creation without any visible layer.
const RENDU = {
  fr: { 'cr.thumb.empty': 'Vide' },
  en: { 'cr.thumb.empty': 'Empty' },
  de: { 'cr.thumb.empty': 'Leer' },
  es: { 'cr.thumb.empty': 'Vacío' },
  'pt-BR': { 'cr.thumb.empty': 'Vazio' },
  ja: { 'cr.thumb.empty': '空' },
} satisfies Record<string, Record<string, Texte>>;

declare module '../cadre/commun/langues.ts' {
  interface Textes extends Record<keyof (typeof RENDU)['fr'], true> {}
}

const TABLES_CREATIONS: Record<string, Record<string, Texte>> = { fr, en, de, es, 'pt-BR': ptBR, ja };
export const TEXTES_ATELIER: Record<string, Record<string, Texte>> = Object.fromEntries(
  Object.entries(TABLES_CREATIONS).map(([code, t]) => [code, { ...t, ...RENDU[code as keyof typeof RENDU] }]),
);
