// The terms of use shown before the first start on a television, set-top
// box or touch device, in the six languages of the page. Lines shorter than
// 70 characters that do not end with a full stop are headings.
import type { LanguageCode } from '../../i18n';

export const TERMS_TEXT: Record<LanguageCode, string> = {
  fr: `Conditions d'utilisation
Orvane Player est un lecteur multimédia. Il ne fournit, ne vend et n'héberge aucune chaîne, aucun film ni aucun autre contenu.
Vos sources
Le programme lit uniquement les listes de lecture, les portails et les fichiers que vous ajoutez vous-même. Vous êtes seul responsable de ces sources et du droit de regarder ce qu'elles proposent.
Vos données
Vos listes, vos identifiants et vos réglages restent sur cet appareil. Les rapports d'erreur, quand ils sont activés dans les réglages, ne contiennent jamais l'adresse complète d'un flux.
Sans garantie
Le programme est fourni tel quel, sans garantie de fonctionnement avec un fournisseur donné.`,
  en: `Terms of use
Orvane Player is a media player. It does not provide, sell or host any channel, film or other content.
Your sources
The program only plays the playlists, portals and files that you add yourself. You alone are responsible for these sources and for your right to watch what they offer.
Your data
Your playlists, credentials and settings stay on this device. Error reports, when enabled in the settings, never contain the full address of a stream.
No warranty
The program is provided as is, with no guarantee that it works with any given provider.`,
  ar: `شروط الاستخدام
Orvane Player مشغل وسائط. لا يوفر ولا يبيع ولا يستضيف أي قناة أو فيلم أو أي محتوى آخر.
مصادرك
يشغّل البرنامج فقط قوائم التشغيل والبوابات والملفات التي تضيفها بنفسك. أنت وحدك المسؤول عن هذه المصادر وعن حقك في مشاهدة ما تقدمه.
بياناتك
تبقى قوائمك وبيانات الدخول وإعداداتك على هذا الجهاز. تقارير الأخطاء، عند تفعيلها في الإعدادات، لا تتضمن أبدًا العنوان الكامل لأي بث.
بدون ضمان
يُقدَّم البرنامج كما هو، دون أي ضمان لعمله مع مزود معيّن.`,
  es: `Condiciones de uso
Orvane Player es un reproductor multimedia. No proporciona, vende ni aloja ningún canal, película ni otro contenido.
Tus fuentes
El programa solo reproduce las listas, los portales y los archivos que añades tú mismo. Solo tú eres responsable de estas fuentes y de tu derecho a ver lo que ofrecen.
Tus datos
Tus listas, credenciales y ajustes se quedan en este dispositivo. Los informes de errores, cuando están activados en los ajustes, nunca contienen la dirección completa de un flujo.
Sin garantía
El programa se ofrece tal cual, sin garantía de que funcione con un proveedor concreto.`,
  pt: `Condições de utilização
O Orvane Player é um leitor multimédia. Não fornece, não vende nem aloja nenhum canal, filme ou outro conteúdo.
As suas fontes
O programa reproduz apenas as listas, os portais e os ficheiros que o utilizador adiciona. O utilizador é o único responsável por estas fontes e pelo direito de ver o que oferecem.
Os seus dados
As suas listas, credenciais e definições ficam neste dispositivo. Os relatórios de erros, quando ativados nas definições, nunca contêm o endereço completo de um fluxo.
Sem garantia
O programa é fornecido tal como está, sem garantia de funcionamento com um fornecedor concreto.`,
  tr: `Kullanım koşulları
Orvane Player bir medya oynatıcısıdır. Hiçbir kanal, film veya başka içerik sağlamaz, satmaz ya da barındırmaz.
Kaynaklarınız
Program yalnızca sizin eklediğiniz oynatma listelerini, portalları ve dosyaları oynatır. Bu kaynaklardan ve sundukları içeriği izleme hakkınızdan yalnızca siz sorumlusunuz.
Verileriniz
Listeleriniz, giriş bilgileriniz ve ayarlarınız bu cihazda kalır. Hata raporları, ayarlarda açıksa, hiçbir zaman bir yayının tam adresini içermez.
Garanti yok
Program olduğu gibi sunulur; belirli bir sağlayıcıyla çalışacağı garanti edilmez.`,
};

export interface TermsBlock {
  heading: boolean;
  text: string;
}

export function termsBlocks(text: string): TermsBlock[] {
  return text
    .split('\n')
    .map((l) => l.trim())
    .filter(Boolean)
    .map((line) => ({ heading: line.length < 70 && !line.endsWith('.'), text: line }));
}

export function termsFor(language: string): string {
  return (TERMS_TEXT as Record<string, string>)[language] ?? TERMS_TEXT.en;
}
