// The settings row "Mise à jour": what is available, and the control that
// checks, installs or shows the installation's progress.
import { Download, RefreshCw } from 'lucide-react';
import { useState } from 'react';
import { isIos } from '../api';
import { useAppStoreShallow } from '../store/hooks';
import { installAppUpdate, updateCheck } from './update';

const frenchDate = new Intl.DateTimeFormat('fr-FR', { dateStyle: 'short' });

function shortDate(date: string | null): string | null {
  if (!date) return null;
  const d = new Date(/^\d+$/.test(date) ? Number(date) * 1000 : date);
  return Number.isNaN(d.getTime()) ? null : frenchDate.format(d);
}

export function UpdatePanel() {
  const { update, progress } = useAppStoreShallow((s) => ({ update: s.update, progress: s.updateProgress }));
  const [checking, setChecking] = useState(false);
  // the host, not the reported platform (which a layout override may change)
  const ios = isIos();

  let description: string;
  if (ios) description = 'Les mises à jour arrivent par la boutique.';
  else if (update) {
    const date = shortDate(update.date);
    description = `Orvane Player ${update.version} est disponible${date ? ` (publiée le ${date})` : ''}. L'application redémarre après l'installation.`;
  } else description = 'Les mises à jour sont vérifiées au démarrage puis toutes les 6 heures ; elles sont signées et installées en un clic.';

  const check = async () => {
    setChecking(true);
    try {
      await updateCheck(true);
    } finally {
      setChecking(false);
    }
  };

  let control: React.ReactNode = null;
  if (ios) control = null;
  else if (progress !== null) {
    const percent = Math.round(progress * 100);
    control = (
      <div className="update-progress" role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
        <div className="update-progress-bar" style={{ width: `${percent}%` }} />
        <span>{progress >= 1 ? 'Installation…' : `${percent} %`}</span>
      </div>
    );
  } else if (update) {
    control = (
      <button className="btn btn-primary" onClick={() => void installAppUpdate()}>
        <Download size={16} />
        <span>Installer {update.version}</span>
      </button>
    );
  } else {
    control = (
      <button className="btn" onClick={() => void check()} disabled={checking}>
        <RefreshCw size={16} className={checking ? 'spin' : undefined} />
        <span>Rechercher une mise à jour</span>
      </button>
    );
  }

  return (
    <div className="settings-row update-panel" data-screen="update-panel">
      <div className="settings-row-text">
        <div className="settings-row-title">Mise à jour</div>
        <div className="settings-row-description">{description}</div>
        {!ios && update?.notes && <div className="update-notes">{update.notes}</div>}
      </div>
      {control}
    </div>
  );
}
